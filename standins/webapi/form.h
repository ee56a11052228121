// Form and query decoding for the stand-in web API.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// One decoded form: name -> value. A name given twice keeps its last value,
// which is what the web API's PHP back end does with repeated fields.
using Form = std::map<std::string, std::string>;

// The pairs of a form in the order they were sent.
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Decodes "a=1&b=x+y%21" (application/x-www-form-urlencoded) into ordered
// pairs. Malformed escapes are kept as they stand; a pair without "=" has an
// empty value.
Pairs ParsePairs(std::string_view text);

// Decodes "a=1&b=x+y%21" (application/x-www-form-urlencoded) into pairs.
// Malformed escapes are kept as they stand; a pair without "=" has an
// empty value.
Form ParseForm(std::string_view text);

// Decodes %XX escapes and "+" as space.
std::string DecodeComponent(std::string_view text);

// Escapes <, >, &, " and ' for HTML text.
std::string HtmlEscape(std::string_view text);

}  // namespace standin
