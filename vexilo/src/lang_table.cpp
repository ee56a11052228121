/*
 * Holds the constant table of 52 languages and finds a language id by its ISO code. The lookup
 * walks the entries in table order and skips the one entry that has no ISO code. An exact match
 * returns at once; otherwise the first entry whose code shares the first two units is kept as the
 * answer.
 */
#include "lang_table.h"

namespace kestrin::vexilo {

// Ids are not contiguous (46, 47 and 51 are absent), so an entry's id is not its index. Ids 8 and
// 45 share both the lcid text and the short code "CHT".
const LangTableEntry kLangTable[kLangTableSize] = {
    {1, u"LANGID_CHS", u"2052", u"zh-cn", u"简体中文", u"Chinese(PRC)", u"CHS", u"中"},
    {2, u"LANGID_ENG", u"1033", u"en", u"英语", u"English", u"ENG", u"英"},
    {3, u"LANGID_JPN", u"1041", u"ja", u"日语", u"Japanese", u"JPN", u"日"},
    {4, u"LANGID_FRE", u"1036", u"fr", u"法语", u"French", u"FRE", u"法"},
    {5, u"LANGID_GER", u"1031", u"de", u"德语", u"German", u"GER", u"德"},
    {6, u"LANGID_RUS", u"1049", u"ru", u"俄语", u"Russian", u"RUS", u"俄"},
    {7, u"LANGID_KORS", u"1042", u"ko", u"韩语", u"Korean", u"KORS", u"韩"},
    {8, u"LANGID_zhCHT", u"1028", u"zh-hk", u"繁体中文", u"Chinese(Trad.)", u"CHT", u"繁"},
    {9, u"LANGID_DUM", u"1043", u"nl", u"荷兰语", u"Dutch", u"DUM", u"荷"},
    {10, u"LANGID_ITA", u"1040", u"it", u"意大利语", u"Italian", u"ITA", u"意"},
    {11, u"LANGID_SPA", u"3082", u"es", u"西班牙语", u"Spanish", u"SPA", u"西"},
    {12, u"LANGID_POR", u"1046", u"pt", u"葡萄牙语", u"Portuguese", u"POR", u"葡"},
    {13, u"LANGID_ARA", u"1025", u"ar", u"阿拉伯语", u"Arabic", u"ARA", u"阿"},
    {14, u"LANGID_TUR", u"1055", u"tr", u"土耳其语", u"Turkish", u"TUR", u"土"},
    {15, u"LANGID_UIG", u"9001", u"ug", u"维吾尔语", u"Uyghur", u"UIG", u"维"},
    {16, u"LANGID_PER", u"1065", u"fa", u"波斯语", u"Persian", u"PER", u"波"},
    {17, u"LANGID_MON", u"1104", u"mn", u"蒙古语", u"Mongolian", u"MON", u"蒙"},
    {18, u"LANGID_IND", u"1057", u"id", u"印尼语", u"Indonesian", u"IND", u"印尼"},
    {19, u"LANGID_MAY", u"1086", u"ms", u"马来语", u"Malay", u"MAY", u"马来"},
    {20, u"LANGID_THA", u"1054", u"th", u"泰语", u"Thai", u"THA", u"泰"},
    {21, u"LANGID_VIE", u"1066", u"vi", u"越南语", u"Vietnamese", u"VIE", u"越南"},
    {22, u"LANGID_LAO", u"9002", u"lo", u"老挝语", u"Laotian", u"LAO", u"老挝"},
    {23, u"LANGID_INC", u"9003", u"hi", u"印度语", u"Indian", u"INC", u"印度"},
    {24, u"LANGID_BEN", u"1093", u"bn", u"孟加拉语", u"Bengali", u"BEN", u"孟加拉"},
    {25, u"LANGID_KHM", u"9004", u"km", u"柬埔寨语", u"Cambodian", u"KHM", u"柬埔寨"},
    {26, u"LANGID_NEP", u"1121", u"ne", u"尼泊尔语", u"Nepali", u"NEP", u"尼泊尔"},
    {27, u"LANGID_UKR", u"1058", u"uk", u"乌克兰语", u"Ukrainian", u"UKR", u"乌克兰"},
    {28, u"LANGID_DAN", u"1030", u"da", u"丹麦语", u"Denish", u"DAN", u"丹麦"},
    {29, u"LANGID_NOR", u"1044", u"no", u"挪威语", u"Norwegian", u"NOR", u"挪威"},
    {30, u"LANGID_FIN", u"1035", u"fi", u"芬兰语", u"Finnish", u"FIN", u"芬兰"},
    {31, u"LANGID_GRE", u"1032", u"el", u"希腊语", u"Greek", u"GRE", u"希腊"},
    {32, u"LANGID_POL", u"1045", u"pl", u"波兰语", u"Polish", u"POL", u"波兰"},
    {33, u"LANGID_RU", u"1048", u"ro", u"罗马尼亚语", u"Romanian", u"RU", u"罗马尼亚"},
    {34, u"LANGID_BUL", u"1026", u"bg", u"保加利亚语", u"Bulgarian", u"BUL", u"保加利亚"},
    {35, u"LANGID_CZE", u"1029", u"cs", u"捷克语", u"Czech", u"CZE", u"捷克"},
    {36, u"LANGID_SLO", u"1051", u"sk", u"斯洛伐克语", u"Slovak", u"SLO", u"斯洛伐克"},
    {37, u"LANGID_HUN", u"1038", u"hu", u"匈牙利语", u"Hungarian", u"HUN", u"匈牙利"},
    {38, u"LANGID_LAT", u"2074", u"la", u"拉丁语", u"Latin", u"LAT", u"拉丁"},
    {39, u"LANGID_HEB", u"1037", u"he", u"希伯莱语", u"Rabbinic", u"HEB", u"希伯莱"},
    {40, u"LANGID_YID", u"9005", u"yi", u"依地语", u"Yiddish", u"YID", u"依地"},
    {41, u"LANGID_SWE", u"", u"sv", u"瑞典语", u"Swedish", u"SWE", u"瑞典"},
    {42, u"LANGID_HRV", u"", u"hr", u"克罗地亚语", u"Croatian", u"HRV", u"克罗地亚"},
    {43, u"LANGID_ALB", u"", u"sq", u"阿尔巴尼亚", u"Albanian", u"ALB", u"阿尔巴"},
    {44, u"LANGID_BUR", u"", u"my", u"缅甸语", u"Myanmese", u"BUR", u"缅甸语"},
    {45, u"LANGID_CHT", u"1028", u"zh-tw", u"中文繁体(台湾)", u"Chinese(TW)", u"CHT", u"台繁"},
    {48, u"LANGID_TGL", u"", u"tl", u"塔加路族语", u"Tagalog", u"TGL", u"塔加路族"},
    {49, u"LANGID_HAZ", u"", u"kk", u"哈萨克斯坦语", u"Kazakh", u"HAZ", u"哈萨克斯坦"},
    {50, u"LANGID_HMN", u"", u"", u"苗族语", u"Hmong", u"HMN", u"苗族"},
    {52, u"LANGID_SOM", u"", u"so", u"索马里语", u"Somali", u"SOM", u"索马里"},
    {53, u"LANGID_SRP", u"", u"sr", u"塞尔维亚语", u"Serbian", u"SRP", u"塞尔维亚"},
    {54, u"LANGID_UZB", u"", u"uz", u"乌兹别克斯坦语", u"Uzbek", u"UZB", u"乌兹别克斯坦"},
    {55, u"LANGID_SLV", u"", u"sl", u"斯洛文尼亚语", u"Slovenian", u"SLV", u"斯洛文尼亚"},
};

namespace {

// Both strings must be NUL-terminated. The loop stops at the first difference or at the end of a,
// and the strings are equal only if both end together: "zh" against "zh-cn" stops at '-' versus
// NUL and gives false.
bool Equal(const char16_t* a, const char16_t* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Both codes have at least two units equal; a one-unit code (its second
// unit the NUL) never matches a two-unit table code.
bool SameFirstTwo(const char16_t* a, const char16_t* b) {
  // "zh-sg" against "zh-cn" gives true, but "z" against "zh" gives false because the code's second
  // unit is NUL.
  return a[0] == b[0] && a[0] != 0 && a[1] == b[1] && a[1] != 0;
}

}  // namespace

// "zh-tw" returns 45 even though "zh-cn" (id 1) shares its prefix earlier in the table, because an
// exact match anywhere beats an earlier prefix match. "pt-br" returns 12, and an unknown code
// returns 0.
int32_t LangIdByLowerIsoCode(const char16_t* code) {
  int32_t result = 0;
  bool prefix_found = false;
  for (const LangTableEntry& entry : kLangTable) {
    // Without this skip, the entry with an empty code would equal an empty query.
    if (entry.iso_code[0] == 0) continue;
    if (Equal(entry.iso_code, code)) return entry.id;
    // Only the first prefix match is kept. "zh-sg" gives 1, not 8 or 45, which share the prefix
    // further down.
    if (!prefix_found && SameFirstTwo(entry.iso_code, code)) {
      result = entry.id;
      prefix_found = true;
    }
  }
  // 0 when neither an exact match nor a two-unit prefix match was found.
  return result;
}

}  // namespace kestrin::vexilo
