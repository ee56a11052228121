/* Vexilo: multilingual character and text utilities.
 *
 * Conventions for every function below:
 *  - Text is UTF-16 as char16_t, NUL-terminated unless a length is given;
 *    lengths and buffer sizes count UTF-16 units, not bytes.
 *  - A single character passes as int32_t of which only the low 16 bits
 *    count (0x10041 is looked up as U+0041). Characters outside the Basic
 *    Multilingual Plane are not combined: each surrogate unit stands alone.
 *  - The caller owns every buffer; no function allocates memory for it.
 *  - Integer results: VEXILO_OK (0) success, VEXILO_ERROR (-1) a null
 *    pointer or a length too small, other negative codes as stated per
 *    function; tests give 0 or 1.
 *  - No function throws. The character and string functions (tables only)
 *    may run on any number of threads at once. The language data is
 *    process-wide and unguarded: LoadLangData must not overlap
 *    IsLangOfChar or DetectLang.
 */
#ifndef VEXILO_H_
#define VEXILO_H_

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t */
#endif

#if defined(_WIN32)
#if defined(VEXILO_BUILDING)
#define VEXILO_EXPORT __declspec(dllexport)
#else
#define VEXILO_EXPORT __declspec(dllimport)
#endif
#else
#define VEXILO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ------------------------------------------------------ */

enum {
  VEXILO_OK = 0,
  VEXILO_ERROR = -1 /* a null pointer or a length too small */
};

/* Results of LoadLangData. */
enum {
  VEXILO_LOAD_OK = 0,
  VEXILO_LOAD_NO_TABLE = -1,   /* the table cannot be allocated */
  VEXILO_LOAD_NO_FILE = -2,    /* the file cannot be opened, or no path set */
  VEXILO_LOAD_EMPTY = -3,      /* the file is empty */
  VEXILO_LOAD_NO_BUFFER = -4,  /* the read buffer cannot be allocated */
  VEXILO_LOAD_NOT_ARRAY = -5   /* not JSON, or its root is not an array */
};

/* ---- Character classes and symbol types -------------------------------- */

/* Values of GetCharType. */
enum {
  CHARTYPE_NONE = 0,   /* U+FFFF only, the token separator */
  CHARTYPE_CJK = 1,    /* U+0E00-U+0E7F, U+3040-U+30FF, U+4E00-U+9FA5: a word
                          by itself */
  CHARTYPE_LETTER = 2, /* everything not in another class */
  CHARTYPE_SYMBOL = 3, /* punctuation and the ASCII symbols except "|" */
  CHARTYPE_SPACE = 4,  /* NUL, tab, LF, VT, CR and the space separators */
  CHARTYPE_DIGIT = 5   /* decimal digits outside the CJK ranges */
};

/* Values of GetSymbolType. */
enum {
  SYMTYPE_NONE = 0,   /* U+FFFF or not a symbol */
  SYMTYPE_OPEN = 1,   /* opening bracket or quote: it has a closing partner */
  SYMTYPE_CLOSE = 2,  /* closing bracket or quote: it has an opening partner */
  SYMTYPE_NEUTRAL = 3 /* symbol without a partner */
};

/* The character class of ch (0-5, see CHARTYPE_*), by Unicode 8.0. */
VEXILO_EXPORT int32_t GetCharType(int32_t ch);

/* The symbol type of ch (0-3, see SYMTYPE_*). */
VEXILO_EXPORT int32_t GetSymbolType(int32_t ch);

/* The closing partner of an opening symbol; otherwise the simple lowercase
 * of ch ("A" gives "a"); otherwise ch itself. */
VEXILO_EXPORT char16_t GetCloseSymbol(int32_t ch);

/* The opening partner of a closing symbol; otherwise the simple uppercase
 * of ch; otherwise ch itself. */
VEXILO_EXPORT char16_t GetOpenSymbol(int32_t ch);

/* ---- Case mapping ------------------------------------------------------ */

/* The simple lowercase (uppercase) of ch by Unicode 8.0, or ch itself when
 * it has none. Symbols and U+FFFF are returned unchanged: brackets keep their
 * shape. */
VEXILO_EXPORT char16_t LowerCaseCh(int32_t ch);
VEXILO_EXPORT char16_t UpperCaseCh(int32_t ch);

/* Writes LowerCaseCh (UpperCaseCh) of each unit of src to dst, stopping at
 * the first of: src's NUL, srcLen units, dstLen - 1 units; then writes a NUL.
 * Returns 0, or -1 without writing anything when src or dst is null or srcLen
 * or dstLen is below 1. Unit by unit: the length never changes. */
VEXILO_EXPORT int32_t LowerCase(const char16_t* src, int32_t srcLen,
                                char16_t* dst, int32_t dstLen);
VEXILO_EXPORT int32_t UpperCase(const char16_t* src, int32_t srcLen,
                                char16_t* dst, int32_t dstLen);

/* Maps every unit of text up to its NUL in place with LowerCaseCh
 * (UpperCaseCh). Returns 0, or -1 when text is null. */
VEXILO_EXPORT int32_t LowerCase2(char16_t* text);
VEXILO_EXPORT int32_t UpperCase2(char16_t* text);

/* ---- Case-insensitive comparison --------------------------------------- */

/* GetCloseSymbol(a) - GetCloseSymbol(b): negative, 0 or positive
 * (-65535 to 65535). An opening bracket equals its closing partner. */
VEXILO_EXPORT int32_t MultiLangChICmp(int32_t a, int32_t b);

/* Compares a and b unit by unit through GetCloseSymbol: -1, 0 or 1; a string
 * that ends first is the smaller. Returns 0 when either is null. */
VEXILO_EXPORT int32_t MultiLangStrICmp(const char16_t* a, const char16_t* b);

/* ---- Latin-like test --------------------------------------------------- */

/* 0 when ch is of class CHARTYPE_CJK (Thai, kana, CJK ideographs), else 1. */
VEXILO_EXPORT int32_t IsLatinLikeCh(int32_t ch);

/* 1 when no unit of text before its NUL is of class CHARTYPE_CJK (an empty
 * text gives 1), 0 when one is, -1 when text is null. */
VEXILO_EXPORT int32_t IsLatinLike(const char16_t* text);

/* ---- Language table, language data and detection ----------------------- */

/* One record of DetectLang's result. */
typedef struct DetectLangResult {
  int32_t langId; /* language id */
  int32_t count;  /* how many characters of the text belong to it */
} DetectLangResult;

/* Sets the language-data file to configDir followed by "/" and
 * "lang_info.cfg" (configDir is copied unchanged, so a trailing "/" gives
 * "//"). Returns 0, or -1 when configDir is null. */
VEXILO_EXPORT int32_t SetConfigPath(const char16_t* configDir);

/* Loads the language-data file named by SetConfigPath, replacing the
 * character-language table; weights the file does not name keep their
 * values. Returns one of VEXILO_LOAD_*: 0 on success; -1 the table cannot be
 * allocated; -2 the file cannot be opened (also when no path was set); -3
 * the file is empty; -4 the read buffer cannot be allocated; -5 the content
 * is not JSON or its root is not an array. A failed load leaves the previous data in place.
 * The file is a JSON array of objects with the optional integer members
 * "lang_id", "weight", "start" and "end" and the string "letter"; a member
 * of another type counts as absent (0). An entry whose lang_id is outside
 * 0-63 is skipped whole; a range reaching outside U+0000-U+FFFF is clamped
 * to it; "letter" is descriptive only (docs/lang_info.md). */
VEXILO_EXPORT int32_t LoadLangData(void);

/* The language id of an ISO code such as "zh-tw" (case-insensitive; an exact
 * match wins, else the first entry sharing its first two letters); 0 when
 * none matches; -1 when isoCode is null or empty. */
VEXILO_EXPORT int32_t GetLangIDByISOCode(const char16_t* isoCode);

/* 1 when the loaded language data assigns ch to language langId, else 0
 * (also before any successful LoadLangData). */
VEXILO_EXPORT int32_t IsLangOfChar(int32_t langId, int32_t ch);

/* Counts, for each language, the characters of text (up to its NUL or
 * maxChars units) that belong to it, and writes up to maxResults records to
 * results, highest count first (equal counts: lower weight first, then
 * lower id). Returns the number of records written (0 before any successful
 * LoadLangData), or -1 when text or results is null or maxChars or
 * maxResults is below 1. */
VEXILO_EXPORT int32_t DetectLang(const char16_t* text, int32_t maxChars,
                                 DetectLangResult* results, int32_t maxResults);

/* ---- Word splitting, text filter, match rate and text signature --------- */

/* Split flags (a bit set) of SplitWordSimple, TextFilter and CalcTextSign's
 * filterFlags. */
enum {
  VEXILO_SPLIT_LOWER_CASE = 1,      /* lower-case every character first */
  VEXILO_SPLIT_KEEP_SPACE = 2,      /* keep one space after a token that was
                                       followed by white space */
  VEXILO_SPLIT_SYMBOLS_ALONE = 4,   /* never join a symbol to the characters
                                       after it */
  VEXILO_SPLIT_SYMBOLS_AS_SPACE = 8 /* treat every symbol as white space */
};

/* Values of CalcTextSign's mode. */
enum {
  VEXILO_SIGN_TEXT = 0,    /* the text's units as they stand (any mode but 1) */
  VEXILO_SIGN_FILTERED = 1 /* TextFilter(text, ..., filterFlags) */
};

/* Splits text into word tokens separated by single U+FFFF units and writes
 * them NUL-terminated to tokens (tokensLen units, NUL included; a token that
 * does not fit is cut). Returns the number of separators written, or -1 when
 * tokensLen is below 2 or text or tokens is null (nothing written). */
VEXILO_EXPORT int32_t SplitWordSimple(const char16_t* text, char16_t* tokens,
                                      int32_t tokensLen, int32_t flags);

/* SplitWordSimple with every separator turned into a space. Returns the
 * number of units written before the NUL; 0 when outLen is below 2, out is
 * null or text is null (out, when it has room, then holds the empty text). */
VEXILO_EXPORT int32_t TextFilter(const char16_t* text, char16_t* out,
                                 int32_t outLen, int32_t flags);

/* How alike two texts are, 0-100, by the longest common subsequence of their
 * word tokens; 99 means the same words differing only in case, punctuation
 * or other characters. len1 and len2 size the working buffers (the texts are
 * read up to their NUL). Returns 0 when a text is null or a length is below
 * 1. minRate has no effect. */
VEXILO_EXPORT int32_t CalMatchRate(const char16_t* text1, int32_t len1,
                                   const char16_t* text2, int32_t len2,
                                   int32_t minRate);

/* Writes the MD5 signature of text as upper-case hexadecimal, NUL-terminated,
 * to sign (32 digits need signLen of at least 35). With mode 1
 * (VEXILO_SIGN_FILTERED) the signature
 * is of TextFilter(text, ..., filterFlags); otherwise of the text's units up
 * to its NUL (2 bytes each, little-endian). Digits are written, two at a
 * time, while fewer than signLen - 4 units are written (signLen 10 gives 6
 * digits). Returns 0; -1 when sign is null or signLen is below 1 (nothing
 * written) or text is null (sign holds the empty text). */
VEXILO_EXPORT int32_t CalcTextSign(const char16_t* text, char16_t* sign,
                                   int32_t signLen, int32_t mode,
                                   int32_t filterFlags);

#ifdef __cplusplus
}  /* extern "C" */
#endif

#endif /* VEXILO_H_ */
