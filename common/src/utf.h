// UTF-8 / UTF-16 / UTF-32 conversion shared by the text libraries. Internal:
// no library exports these.
//
// Buffer converters take (input, input length, output, output capacity) with
// capacities in units of the output type, never write beyond the capacity,
// write no terminating NUL, and leave what they wrote so far on failure. The
// number of units written is stored in *written when it is given.
//
// Decoding modes: strict rejects an ill-formed UTF-8 sequence; lenient takes
// its lead byte alone as the character of the same value (0x80-0xFF become
// U+0080-U+00FF) and goes on with the next byte. In both modes a lead byte
// that announces more bytes than remain ends the conversion (kTruncated).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin::utf {

// Result codes of the buffer converters.
enum Result : int {
  kOk = 0,           // the whole input was converted
  kIllFormed = -1,   // an ill-formed UTF-8 sequence in strict mode
  kOutputFull = -2,  // the output buffer is full
  kTruncated = -3,   // the input ends inside a sequence
};

enum class Mode { kStrict, kLenient };

// Length announced by a UTF-8 lead byte (1-6); 0x80-0xBF count as 1.
int SequenceLength(uint8_t lead);

// True when the `length` bytes at `seq` (length 1-6, as announced by its lead
// byte) form one well-formed UTF-8 sequence. REQUIRES: `length` bytes readable.
bool IsLegalSequence(const uint8_t* seq, int length);

int Utf8ToUtf16(const char* src, size_t srcLen, char16_t* dst, size_t dstCap,
                Mode mode, size_t* written = nullptr);
int Utf8ToUtf32(const char* src, size_t srcLen, char32_t* dst, size_t dstCap,
                Mode mode, size_t* written = nullptr);

// Always lenient: an unpaired surrogate is encoded on its own. Callers that
// hold a length in bytes pass bytes / 2 units.
int Utf16ToUtf8(const char16_t* src, size_t srcLen, char* dst, size_t dstCap,
                size_t* written = nullptr);

// String wrappers: any failure gives the empty string, so a text whose last
// character is cut off converts to nothing. The result ends before the first
// NUL that the input holds.
std::u16string Utf8ToUtf16String(std::string_view src, Mode mode);
std::string Utf16ToUtf8String(std::u16string_view src);

// Conversions that drop what is not well-formed, for the dictionary store:
// an ill-formed UTF-8 sequence is left out with every byte read while
// recognising it (a lead byte and the trail bytes up to and including the
// first byte that is not one), as is a sequence the input cuts off. In
// UTF-16 an unpaired low surrogate is left out, and a high surrogate with the
// unit after it when that is not a low surrogate. NULs are kept. Never fail.
std::u16string Utf8ToUtf16Dropping(std::string_view src);
std::string Utf16ToUtf8Dropping(std::u16string_view src);

// UTF-8 made well-formed for display: every well-formed sequence as it
// stands, and U+FFFD for each byte that does not begin one (a stray trail
// byte, or the lead byte of an ill-formed or cut-off sequence, after which
// the next byte is read afresh). Never fails.
std::string Utf8Replacing(std::string_view src);

}  // namespace kestrin::utf
