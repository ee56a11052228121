// TStringBuilder: an appendable UTF-8 text buffer (form bodies, query strings).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin::platform {

// Both reserve(aCapacity) and later appends can make Capacity() larger than asked, since
// std::string may round it up.
class TStringBuilder {
 public:
  explicit TStringBuilder(std::size_t aCapacity = 16) { FText.reserve(aCapacity); }

  TStringBuilder& Append(std::string_view aText) { FText.append(aText); return *this; }
  TStringBuilder& Append(char aChar) { FText.push_back(aChar); return *this; }
  // Appends the decimal digits from std::to_string, so -42 adds "-42" and no separators or
  // padding.
  TStringBuilder& Append(long long aValue) { FText.append(std::to_string(aValue)); return *this; }
  void Clear() { FText.clear(); }

  std::size_t Length() const { return FText.size(); }
  std::size_t Capacity() const { return FText.capacity(); }
  // The reference stays bound to the builder's own buffer, so later Append or Clear calls change
  // what it shows.
  const std::string& ToString() const { return FText; }

 private:
  std::string FText;
};

}  // namespace kestrin::platform
