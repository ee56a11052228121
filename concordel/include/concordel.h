/* Concordel: aligns a text with its translation into sentence or paragraph
 * pairs.
 *
 * Conventions for every function below:
 *  - Text is UTF-16 as char16_t. The align calls take each text with its
 *    length in BYTES: 2 x the number of code units (an odd count drops the
 *    last byte). A text ends at whichever comes first, that many units or a
 *    U+0000; nothing is read beyond either.
 *  - Integers are 32-bit signed. Language ids are the platform's numbering;
 *    the library uses them only as keys into the rules file "word_info.cfg"
 *    and to decide how segments of one side are joined (id 1, Simplified
 *    Chinese, is joined without spaces).
 *  - The result of an align call is one buffer allocated by the library. The
 *    caller owns it from then on and must give it back through
 *    ConcordelReleaseOperation, exactly once; no other way of freeing it is
 *    correct.
 *  - No function throws; an internal failure of an align call gives 0.
 *  - Not thread-safe: the configuration directory and the term dictionary
 *    are process-wide and unguarded. Run one Concordel call at a time.
 *
 * Call order: SetConcordelConfigPath first (the align calls read the rules
 * file from that directory), optionally LoadDictionary, then any number of
 * align calls, each successful result released once.
 */
#ifndef CONCORDEL_H_
#define CONCORDEL_H_

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h> /* char16_t */
#endif

#if defined(_WIN32)
#if defined(CONCORDEL_BUILDING)
#define CONCORDEL_EXPORT __declspec(dllexport)
#else
#define CONCORDEL_EXPORT __declspec(dllimport)
#endif
#else
#define CONCORDEL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CONCORDEL_OK = 0,
  CONCORDEL_ERROR = -1,
  CONCORDEL_NO_ALIGNMENT = 0, /* an align call made no alignment */
  CONCORDEL_NO_MEMORY = -1,   /* an align call could not allocate its buffer */
  CONCORDEL_JOINED_LANG_ID = 1 /* Simplified Chinese: segments joined without
                                  spaces */
};

/* Separator between the source and the target text of one pair in an
 * alignment result; pairs are separated by CONCORDEL_PAIR_END. */
#define CONCORDEL_PAIR_SEPARATOR 0xFFFF
#define CONCORDEL_PAIR_END 0x000A

/* Sets the configuration directory (copied; the caller keeps its string) and
 * with it the rules file path: the directory, "/", then "word_info.cfg"
 * (the "/" is added even when the directory already ends with one). Neither
 * the directory nor the file is checked here; a missing rules file shows up
 * as an align call returning 0.
 * Returns CONCORDEL_OK, or CONCORDEL_ERROR when configDir is null (the
 * previous setting stays). */
CONCORDEL_EXPORT int32_t SetConcordelConfigPath(const char16_t* configDir);

/* Creates a term store, loads it and imports the term-pair file "0_1.txt"
 * of the configuration directory into it (an empty directory gives the path
 * "/0_1.txt"). The first successful call registers its store for the language
 * pair (0, 1) for the life of the process; a later successful call keeps the
 * registered store and discards its own.
 * Returns CONCORDEL_OK when the file was imported, CONCORDEL_ERROR when it
 * was not (the file is missing or unreadable; the store made for it is
 * discarded).
 * Alignments never consult the term store: loading it changes no result. */
CONCORDEL_EXPORT int32_t LoadDictionary(void);

/* Aligns srcText with its translation tgtText sentence by sentence.
 *   srcBytes, tgtBytes  lengths of the texts in bytes (see above)
 *   srcLangId, tgtLangId  language ids of the two texts
 *   result  receives the new alignment buffer on success
 *   useDict non-zero records the language pair in the dictionary state; it
 *           never changes the result
 * The buffer holds the pairs in text order, each as: source segment text,
 * U+FFFF, target segment text; pairs are separated by U+000A and the last is
 * followed by U+0000. Either text of a pair may be empty (a segment that
 * found no partner faces an empty text); segments holding no word take part
 * in no pair; several segments of one side paired together are joined by
 * single spaces (without spaces for CONCORDEL_JOINED_LANG_ID). Texts are copied as they
 * stand, without escaping.
 * With three or more sentences on both sides, the first pair is always the
 * first sentence of each side and the last pair the last of each side.
 * Returns:
 *   L > 0  L code units were written, the final U+0000 included;
 *          *result holds the buffer
 *   0      CONCORDEL_NO_ALIGNMENT: no alignment was made: the rules of a
 *          side cannot be loaded (the rules file is missing or invalid, or
 *          has no entry for the language), a side holds no segment with a word, an internal
 *          failure, or a null result, a null text or a negative byte count;
 *          *result is unchanged
 *   -1     CONCORDEL_NO_MEMORY: the buffer could not be allocated (or its
 *          size exceeds what an int32 can return); *result is set to null, nothing to free */
CONCORDEL_EXPORT int32_t SentenceAlignOperation(
    const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
    const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
    char16_t** result, int32_t useDict);

/* As SentenceAlignOperation, with paragraphs (non-blank lines; U+000D and
 * U+000A both end a line) in place of sentences and no fixed first and last
 * pairs. The rules of both languages must still load. */
CONCORDEL_EXPORT int32_t ParagraphAlignOperation(
    const char16_t* srcText, int32_t srcBytes, int32_t srcLangId,
    const char16_t* tgtText, int32_t tgtBytes, int32_t tgtLangId,
    char16_t** result, int32_t useDict);

/* Frees the alignment buffer *result. *result is NOT reset: the caller must
 * neither use nor release that pointer again.
 * Returns CONCORDEL_OK when freed, CONCORDEL_ERROR when result or *result
 * is null (nothing freed). */
CONCORDEL_EXPORT int32_t ConcordelReleaseOperation(char16_t** result);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* CONCORDEL_H_ */
