#include "store/ext_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace double_array_trie {
namespace {

// fgets with a 1,023-byte buffer reads at most this many characters.
constexpr std::size_t kPieceChars = 1022;
// The value before the space is read from a 64-byte buffer.
constexpr std::size_t kValueChars = 63;

bool is_c_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void handle_piece(std::string piece,
                  const std::function<void(int32_t, std::string_view)>& attach) {
  if (std::size_t nul = piece.find('\0'); nul != piece.npos) piece.resize(nul);
  if (!piece.empty() && piece.back() == '\n') piece.pop_back();
  const std::size_t space = piece.find(' ');
  if (space == piece.npos) return;
  const std::string_view line(piece);
  attach(parse_atoi(line.substr(0, std::min(space, kValueChars))), line.substr(space + 1));
}

}  // namespace

int32_t parse_atoi(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                 : int64_t{std::numeric_limits<int32_t>::max()};
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(limit, value * 10 + (text[i] - '0'));
  }
  return static_cast<int32_t>(negative ? -value : value);
}

void parse_ext_text(std::string_view content,
                    const std::function<void(int32_t, std::string_view)>& attach) {
  std::string piece;
  std::size_t i = 0;
  while (i < content.size()) {
    piece.clear();
    while (i < content.size() && piece.size() < kPieceChars) {
      char c = content[i++];
      // Text mode: CR LF reads as one line feed.
      if (c == '\r' && i < content.size() && content[i] == '\n') c = content[i++];
      piece.push_back(c);
      if (c == '\n') break;
    }
    handle_piece(piece, attach);
  }
}

bool read_ext_text_file(const std::string& path, ExtraStrings& strings) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string content;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  std::fclose(file);
  parse_ext_text(content, [&](int32_t value, std::string_view text) {
    strings[value].emplace_back(text);
  });
  return true;
}

std::string format_ext_text(const ExtraStrings& strings) {
  std::vector<int32_t> values;
  values.reserve(strings.size());
  for (const auto& entry : strings) values.push_back(entry.first);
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

bool replace_file_atomically(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = ::fsync(fileno(file)) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}

}  // namespace double_array_trie
