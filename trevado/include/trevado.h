/*
 * Trevado: term dictionaries kept in double-array tries on disk.
 *
 * A dictionary is a set of tries numbered by a 16-bit trie number, optional
 * tables of 2,048-byte extra-information records, and extra strings attached
 * to stored values, all tied to one directory. Only trie 0 is filled and
 * searched; see docs/dictionary_files.md for the files it reads and writes.
 *
 * Conventions for every function below:
 * - Text arguments are NUL-terminated. Terms and texts are UTF-8; directory
 *   and file names are narrow strings handed to the file system unchanged.
 * - Results are 32-bit signed integers: TREVADO_OK (0) or a count or a value
 *   on success, TREVADO_ERROR (-1) on failure. Every call given a null handle
 *   returns -1, except datrie_dict_delete, which ignores it.
 * - The caller owns every buffer it passes and says how many records fit.
 *   The library allocates only the dictionary handle, which the caller
 *   releases with datrie_dict_delete.
 * - Term id: trie number x 10,000,000 + the term's value in that trie; as
 *   every term lives in trie 0, the id equals the value. TREVADO_NO_TERM (-1)
 *   marks a token of a text that is not in the dictionary.
 * - Failures of imports and additions, a full dictionary, a missing trie and
 *   files or directories that cannot be made are also reported as short lines
 *   on standard output. No call lets an exception out, and none ends the
 *   process: memory that runs out fails the call (-1), with a line
 *   "datrie: ... memory allocation failed" on standard error when it was a
 *   trie's.
 * - Only regular files are opened: a FIFO, device or directory in place of a
 *   file is a file that cannot be opened.
 * - A handle must not be used by two threads at a time; different handles are
 *   independent. The library starts no threads.
 * - Several handles, threads and processes may share one directory. A load
 *   holds a shared lock on it (flock), so loads never wait for each other; a
 *   flush holds an exclusive one. A load lets a flush that waits for its
 *   lock go first, for up to 1 s, unless that flush's process is seen not
 *   to run (stopped: the lock stays free for 25 ms). All waits of one call
 *   end 10 s after it began; after that the call returns -1 with a line
 *   "trevado: <dir>/ is locked by another process; gave up after 10 s" on
 *   standard error, and a later call succeeds once the other process goes
 *   on. Where the file system has no such locks the calls go on unlocked.
 * - Messages of the directory's lock, of its commit record and of flushes
 *   that are refused start with "trevado: " and go to standard error.
 */
#ifndef TREVADO_H_
#define TREVADO_H_

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(TREVADO_BUILDING)
#define TREVADO_EXPORT __declspec(dllexport)
#else
#define TREVADO_EXPORT __declspec(dllimport)
#endif
#else
#define TREVADO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
  TREVADO_OK = 0,
  TREVADO_ERROR = -1,
  TREVADO_STALE = -2,           /* datrie_dict_flush: another flush saved the
                                   directory since this handle loaded it */
  TREVADO_NOT_FOUND = 0,        /* datrie_dict_exactsearch */
  TREVADO_FOUND = 1,            /* datrie_dict_exactsearch */
  TREVADO_NO_TERM = -1,         /* the id of a token not in the dictionary */
  TREVADO_ID_PER_TRIE = 10000000,  /* term id = trie number x this + value */
  TREVADO_MAX_PREFIX_RESULTS = 512 /* records datrie_dict_prefixsearch writes */
};

/* Opaque dictionary handle. */
typedef struct datrie_dict_s* datrie_dict_t;

/* Filled by datrie_dict_exactsearch. 2,056 bytes, little-endian. */
typedef struct datrie_exact_result {
  int64_t id;      /* term id */
  char info[2048]; /* extra information: NUL-terminated, at most 2,047 bytes:
                      the term's extra-information record (if any) followed
                      by each extra string and a line feed, cut to fit */
} datrie_exact_result;

/* Filled by datrie_dict_prefixsearch and datrie_dict_get_terms; arrays of it
   have a stride of 2,312 bytes. */
typedef struct datrie_term_result {
  char term[256];  /* the term's UTF-8 bytes, at most 255, zero-filled */
  int64_t id;      /* term id, -1 for a token not in the dictionary */
  char info[2048]; /* as in datrie_exact_result; all zero when id is -1 */
} datrie_term_result;

#ifdef __cplusplus
#define TREVADO_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define TREVADO_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
TREVADO_STATIC_ASSERT(sizeof(datrie_exact_result) == 2056, "exact result size");
TREVADO_STATIC_ASSERT(offsetof(datrie_exact_result, id) == 0, "exact id offset");
TREVADO_STATIC_ASSERT(offsetof(datrie_exact_result, info) == 8, "exact info offset");
TREVADO_STATIC_ASSERT(sizeof(datrie_term_result) == 2312, "term result size");
TREVADO_STATIC_ASSERT(offsetof(datrie_term_result, term) == 0, "term offset");
TREVADO_STATIC_ASSERT(offsetof(datrie_term_result, id) == 256, "term id offset");
TREVADO_STATIC_ASSERT(offsetof(datrie_term_result, info) == 264, "term info offset");
#undef TREVADO_STATIC_ASSERT

/* Creates an empty dictionary tied to directory dir (null is taken as "").
   maxsize limits the total size in bytes of all tries' node arrays, compared
   as an unsigned number: a negative value never limits, 0 refuses every new
   term. An empty dir keeps no trie files: ext.txt is read from the current
   directory and the dictionary cannot be flushed. Returns null only when
   memory runs out (every call then gives its null-handle result). */
TREVADO_EXPORT datrie_dict_t datrie_dict_create(int maxsize, const char* dir);

/* Frees the dictionary and everything it holds without saving; unsaved
   changes are lost. A null handle is ignored. */
TREVADO_EXPORT void datrie_dict_delete(datrie_dict_t dict);

/* Reads what the directory holds: <n>.trie node arrays, <n>.ext
   extra-information tables and ext.txt extra strings, creating the directory
   when it is missing (one that another process makes at the same moment is
   as good). Only numbers not yet present are added, so loading twice
   attaches the ext.txt strings twice. The next new term gets the number of
   keys of 0.trie + 1 (1 when there is none).
   A flush under way in another process is waited for, at most 10 s in
   all (see the conventions above); other loads are not. A flush of this
   directory that was cut short after its commit is finished first, and
   temporary files left by killed flushes are removed (see flush), by a
   process that may write the directory and gets the exclusive lock at
   once. One that does not (other loads hold the lock) or may not write (a
   read-only dictionary, another user's folder) changes nothing and reads
   the dictionary that flush committed: the files its record names in place
   of their targets.
   Where the record cannot be finished (a rename fails), what it names is
   read the same way and the failure is reported on standard error; a torn
   or foreign record is ignored.
   Returns 0; -1 when the directory cannot be made or listed, its lock was
   not had within 10 s, or a .trie file cannot be opened or copied (tries
   read before it stay, ext.txt is then not read). */
TREVADO_EXPORT int datrie_dict_load(datrie_dict_t dict);

/* Imports the term-pair file at path: one pair per line, left TAB right, LF
   or CR LF line ends, each side cut to 2,047 bytes. Each non-empty side is
   normalised (lower-cased) and added; the other side, as read, is attached
   to its value as an extra string. A side that cannot be added is reported
   as "add_term:<key> failed!" and gets no extra string.
   Returns 0; -1 when path is null or the file cannot be opened (reported as
   "<path>不存在！"), or when memory runs out (the pairs before stay added). */
TREVADO_EXPORT int datrie_dict_import(datrie_dict_t dict, const char* path);

/* Adds term to trie 0, normalised as the searches normalise their input
   (letters lower-cased, punctuation kept, invalid UTF-8 dropped), so that a
   search for the term as added finds it; a term that needs no change is
   stored byte for byte. Attaches ext (may be null), as given, to its value
   unless an equal string is already attached. reserved is ignored.
   Returns the term's value, the same value for the same term every time;
   -1 when term is null or empty (also after normalisation), the dictionary
   is full ("over largesize!") or memory runs out. */
TREVADO_EXPORT int datrie_dict_add(datrie_dict_t dict, const char* term,
                                const char* ext, int reserved);

/* Removes every extra string equal to ext from the value of term, looked up
   exactly as passed (no lower-casing). Written on the next flush.
   Returns 0, also when the term is absent; -1 when term or ext is null or
   trie 0 does not exist. */
TREVADO_EXPORT int datrie_del_extinfo(datrie_dict_t dict, const char* term,
                                   const char* ext);

/* Looks term up (lower-cased first) in trie 0.
   Returns TREVADO_FOUND (1) and fills *out when found; TREVADO_NOT_FOUND (0)
   when term or out is null or the term is not found, and then *out is not
   touched. */
TREVADO_EXPORT int datrie_dict_exactsearch(datrie_dict_t dict, const char* term,
                                        datrie_exact_result* out);

/* Lists the keys of trie 0 that begin with prefix (lower-cased first), in
   ascending byte order, the prefix itself first when it is a key. Writes at
   most min(maxCount, TREVADO_MAX_PREFIX_RESULTS) records to out; later records are not touched.
   Returns the number of records written; 0 when prefix or out is null,
   prefix is empty or maxCount <= 0. */
TREVADO_EXPORT int datrie_dict_prefixsearch(datrie_dict_t dict, const char* prefix,
                                         datrie_term_result* out, int maxCount);

/* Finds the dictionary terms in text by backward maximum matching over its
   word tokens. Zeroes out[0..maxCount-1], then writes one record per
   distinct term or unknown token (id -1) in text order, each at its last
   occurrence, up to maxCount records.
   Only the start of a long text is searched: its tokens, with their
   separators and the one space kept after a token followed by white space,
   are cut at 4,094 UTF-16 units (a 4,095-unit buffer), about the first
   3.3 KB of plain Latin text; the rest is ignored.
   Returns the number of records written; 0 when text or out is null or
   maxCount <= 0. */
TREVADO_EXPORT int datrie_dict_get_terms(datrie_dict_t dict, const char* text,
                                      datrie_term_result* out, int maxCount);

/* Writes the tries that got new terms since the last load or flush as
   <n>.trie and all extra strings as ext.txt into the directory, creating it
   when missing. When nothing changed since then it returns 0 at once: it
   does not create the directory, lock it or finish a cut-short flush. The
   files are replaced together: a failure or a killed process leaves the old
   dictionary or, once the flush has committed, the new one, which the next
   load or flush completes (docs/dictionary_files.md). Holds the directory's
   exclusive lock, waited for at most 10 s. Reports "create dir <dir>
   failed!" and writes nothing when the directory cannot be made.
   Two handles on one directory: a flush never writes over files that
   another flush saved after this handle loaded the directory (nor over a
   dictionary a handle that never loaded finds there). It writes nothing
   and returns TREVADO_STALE; the caller creates and loads a new handle and
   repeats its changes there.
   Returns 0 when every file is written and synced or nothing changed;
   TREVADO_STALE (-2) as above; -1 when the directory cannot be made, its
   lock was not had within 10 s, a cut-short flush cannot be finished (a
   directory this process may not write), a file name the flush replaces is
   taken by something that is not a regular file (a directory, a FIFO:
   reported, nothing written), or any write, sync or rename fails (the
   files on disk are then the old ones, unless the failure came after the
   commit). */
TREVADO_EXPORT int datrie_dict_flush(datrie_dict_t dict);

/* Lists the keys of trie trieId (narrowed to 16 bits) as lines
   "id:<node>\tlen:<bytes>\tterm:<key>" to the file at path, or to standard
   output when path is null.
   Returns the number of keys; -1 when the trie does not exist ("have no
   <n>.trie!") or the file cannot be created ("open <path> failed!"). */
TREVADO_EXPORT int datrie_dict_dump(datrie_dict_t dict, int trieId, const char* path);

#ifdef __cplusplus
}
#endif

#endif /* TREVADO_H_ */
