/*
 * Parses and formats the profile texts. Language ids are trimmed decimal integers joined by ASCII
 * commas, and industries are split at ASCII or full-width commas. Only space, tab, CR and LF count
 * as blanks.
 */
#include "uBiz.Profile.h"

#include <charconv>

namespace uBizProfile {
namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // "，"

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::int32_t> ParseDecimal(std::string_view aText) {
  std::string_view s = Trim(aText);
  // std::from_chars takes a leading minus but not a plus, so the plus is removed here, and the
  // check below refuses a second sign such as "+-5" or "++5".
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
  }
  std::int32_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  // Anything left after the digits (for example "2x") or a value outside the int32 range fails
  // here.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::vector<std::int32_t> ParseLangIds(std::string_view aText) {
  std::vector<std::int32_t> ids;
  if (aText.empty()) return ids;
  for (;;) {
    auto comma = aText.find(',');
    // With no comma left, substr(0, npos) takes the rest of the text; unparsable or empty entries
    // are skipped, so "1,a,,3" gives {1, 3}.
    if (auto id = ParseDecimal(aText.substr(0, comma))) ids.push_back(*id);
    if (comma == std::string_view::npos) break;
    aText.remove_prefix(comma + 1);
  }
  return ids;
}

std::string JoinLangIds(const std::vector<std::int32_t>& aIds) {
  std::string out;
  for (std::int32_t id : aIds) {
    if (!out.empty()) out += ',';
    out += std::to_string(id);
  }
  return out;
}

std::vector<std::string> SplitIndustries(std::string_view aText) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
  };
  while (!aText.empty()) {
    if (aText.front() == ',') {
      flush();
      aText.remove_prefix(1);
    } else if (aText.substr(0, kFullWidthComma.size()) == kFullWidthComma) {
      flush();
      aText.remove_prefix(kFullWidthComma.size());
    } else {
      current += aText.front();
      aText.remove_prefix(1);
    }
  }
  flush();
  return out;
}

std::string JoinTexts(const std::vector<std::string>& aTexts) {
  std::string out;
  for (const std::string& t : aTexts) {
    if (!out.empty()) out += ',';
    out += t;
  }
  return out;
}

bool IsBlank(std::string_view aText) { return Trim(aText).empty(); }

}  // namespace uBizProfile
