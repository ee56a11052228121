// uBiz.Profile: how the profile dialogs read and write the pet's focus
// languages and industries, apart from the widgets so tests drive it
// without a display. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace uBizProfile {

// At most this many focus languages and industries.
inline constexpr std::size_t kMaxLangs = 3;
inline constexpr std::size_t kMaxIndustries = 15;

// A decimal integer in the 32-bit range, blanks around it allowed, an
// optional sign; nothing for anything else ("", "abc", "2x", "$2", "1.5").
std::optional<std::int32_t> ParseDecimal(std::string_view aText);

// The focus language ids of an ExpertLang text, split at ","; an empty
// text has none. Entries that are not decimal integers are skipped: the
// text comes from the server and must not keep the dialogs from opening.
std::vector<std::int32_t> ParseLangIds(std::string_view aText);

// Ids in decimal joined by "," in the order given.
std::string JoinLangIds(const std::vector<std::int32_t>& aIds);

// The entries of a Specialty (or the industry memo) text, split at "," and
// at the full-width comma "，"; empty entries are dropped.
std::vector<std::string> SplitIndustries(std::string_view aText);

// Texts joined by "," (the dialogs always write the ASCII comma).
std::string JoinTexts(const std::vector<std::string>& aTexts);

// True when the text holds nothing but ASCII blanks.
bool IsBlank(std::string_view aText);

}  // namespace uBizProfile
