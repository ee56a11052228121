/*
 * Parses and writes ext.txt. read_ext_text_file reads the whole file into memory, and
 * parse_ext_text splits it into lines, turning each CR LF into one line feed. handle_line takes
 * the value from the text before the first space and passes it with the rest of the line to the
 * attach callback. format_ext_text writes the map back in ascending value order.
 */
#include "store/ext_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unistd.h>

#include "regular_file.h"

namespace double_array_trie {
namespace {

// The value before the space is read from a 64-byte buffer.
constexpr std::size_t kValueChars = 63;

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// line_text is a copy, so cutting it at a NUL leaves the caller's text alone. For example, "12
// abc\n" gives attach(12, "abc"), and an empty line has no space, so it attaches nothing.
void handle_line(std::string line_text,
                  const std::function<void(int32_t, std::string_view)>& attach) {
  if (std::size_t nul = line_text.find('\0'); nul != line_text.npos) line_text.resize(nul);
  if (!line_text.empty() && line_text.back() == '\n') line_text.pop_back();
  const std::size_t space = line_text.find(' ');
  if (space == line_text.npos) return;
  const std::string_view line(line_text);
  // At most 63 characters before the space are parsed as the value; longer digit runs would
  // saturate anyway.
  attach(parse_atoi(line.substr(0, std::min(space, kValueChars))), line.substr(space + 1));
}

}  // namespace

int32_t parse_atoi(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // For a negative number the limit is 2147483648, so negating it gives exactly INT32_MIN:
  // "-99999999999" yields -2147483648.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                 : int64_t{std::numeric_limits<int32_t>::max()};
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Clamping every step keeps value at or below 2^31, so value * 10 + 9 never overflows int64_t.
    value = std::min(limit, value * 10 + (text[i] - '0'));
  }
  return static_cast<int32_t>(negative ? -value : value);
}

void parse_ext_text(std::string_view content,
                    const std::function<void(int32_t, std::string_view)>& attach) {
  std::string line_text;
  std::size_t i = 0;
  while (i < content.size()) {
    line_text.clear();
    // Whole lines, however long: reading a long string in fixed pieces would
    // attach its tail to whatever value the tail happens to start with.
    while (i < content.size()) {
      char c = content[i++];
      // Text mode: CR LF reads as one line feed.
      if (c == '\r' && i < content.size() && content[i] == '\n') c = content[i++];
      line_text.push_back(c);
      if (c == '\n') break;
    }
    // A last line without a line feed is handled in the same way.
    handle_line(line_text, attach);
  }
}

bool read_ext_text_file(const std::string& path, ExtraStrings& strings) {
  const int fd = kestrin::OpenRegularFile(path.c_str());
  if (fd < 0) return false;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  std::string content;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  std::fclose(file);
  parse_ext_text(content, [&](int32_t value, std::string_view text) {
    // operator[] creates the value's entry, and repeated values append their strings in file
    // order.
    strings[value].emplace_back(text);
  });
  return true;
}

std::string format_ext_text(const ExtraStrings& strings) {
  std::vector<int32_t> values;
  values.reserve(strings.size());
  for (const auto& entry : strings) values.push_back(entry.first);
  // Sorting gives a fixed output order whatever the unordered_map's iteration order is.
  std::sort(values.begin(), values.end());
  std::string out;
  for (int32_t value : values) {
    const std::string number = std::to_string(value);
    for (const std::string& text : strings.at(value)) {
      out += number;
      out += ' ';
      out += text;
      out += "\r\n";
    }
  }
  return out;
}

}  // namespace double_array_trie
