/*
 * Decodes application/x-www-form-urlencoded text and escapes text for HTML. ParsePairs splits on
 * '&' and the first '=', then runs DecodeComponent over each side; ParseForm folds those pairs
 * into a map.
 */
#include "form.h"

namespace standin {
namespace {

// -1 marks a character that is not a hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) {
        out += c;
        continue;
      }
      // "%21" gives 2 * 16 + 1 = 33.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

Pairs ParsePairs(std::string_view text) {
  Pairs pairs;
  while (!text.empty()) {
    size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Empty pieces from "&&" or a leading or trailing '&' are skipped.
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string name = DecodeComponent(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string() : DecodeComponent(pair.substr(eq + 1));
    pairs.emplace_back(std::move(name), std::move(value));
  }
  return pairs;
}

Form ParseForm(std::string_view text) {
  Form form;
  // A repeated name keeps its last value.
  for (auto& [name, value] : ParsePairs(text)) form[name] = value;
  return form;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace standin
