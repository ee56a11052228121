// One decoder loop serves both UTF-16 and UTF-32 output; the sink decides how
// a scalar value is stored and whether it still fits.
#include "utf.h"

#include <algorithm>

namespace kestrin::utf {

// Decides by the lead byte's range alone: a trail byte 0x80-0xBF counts as 1, so a decoder steps
// one byte over it, and 0xFC-0xFF all give 6. Example: 0xE4 gives 3.
int SequenceLength(uint8_t lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  return 6;
}

namespace {

bool IsTrail(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

bool IsLegalSequence(const uint8_t* seq, int length) {
  const uint8_t b0 = seq[0];
  switch (length) {
    case 1:
      return b0 <= 0x7F;
    case 2:
      // 0xC0 and 0xC1 are refused, since a two-byte form from them holds only U+0000-U+007F, which
      // has a one-byte form.
      return b0 >= 0xC2 && b0 <= 0xDF && IsTrail(seq[1]);
    case 3: {
      if (b0 < 0xE0 || b0 > 0xEF || !IsTrail(seq[1]) || !IsTrail(seq[2])) return false;
      // After 0xE0, a second byte below 0xA0 would give a value under U+0800, which has a shorter
      // form.
      if (b0 == 0xE0) return seq[1] >= 0xA0;
      if (b0 == 0xED) return seq[1] <= 0x9F;  // no surrogates
      return true;
    }
    case 4: {
      if (b0 < 0xF0 || b0 > 0xF4) return false;
      if (!IsTrail(seq[1]) || !IsTrail(seq[2]) || !IsTrail(seq[3])) return false;
      // After 0xF0, a second byte below 0x90 would give a value under U+10000, which has a
      // three-byte form.
      if (b0 == 0xF0) return seq[1] >= 0x90;
      if (b0 == 0xF4) return seq[1] <= 0x8F;  // nothing above U+10FFFF
      return true;
    }
    default:
      return false;  // five- and six-byte forms are not UTF-8
  }
}

namespace {

// Only reached for sequences IsLegalSequence accepted, so n is 1-4; the masks strip the length
// bits. Example: E4 B8 AD gives (0x4 << 12) | (0x38 << 6) | 0x2D = U+4E2D.
char32_t DecodeLegal(const uint8_t* s, int n) {
  switch (n) {
    case 1:
      return s[0];
    case 2:
      return (char32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    case 3:
      return (char32_t(s[0] & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    default:
      return (char32_t(s[0] & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) |
             (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
  }
}

// A value above U+FFFF needs two free units; with only one left nothing is written and Put fails,
// so the output never ends in half a pair.
struct Utf16Sink {
  char16_t* out;
  size_t cap;
  size_t n = 0;
  bool Put(char32_t v) {
    if (v <= 0xFFFF) {
      if (n >= cap) return false;
      out[n++] = static_cast<char16_t>(v);
      return true;
    }
    if (cap - n < 2) return false;
    // Example: U+1F600 less 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 &
    // 0x3FF = 0x200 gives 0xDE00.
    v -= 0x10000;
    out[n++] = static_cast<char16_t>(0xD800 + (v >> 10));
    out[n++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    return true;
  }
};

struct Utf32Sink {
  char32_t* out;
  size_t cap;
  size_t n = 0;
  bool Put(char32_t v) {
    if (n >= cap) return false;
    out[n++] = v;
    return true;
  }
};

// The length check comes before the legality check, so a lead byte announcing more bytes than
// remain ends with kTruncated even in lenient mode; a stray trail byte announces 1 and never
// truncates.
template <typename Sink>
int Decode(const char* src, size_t srcLen, Sink& sink, Mode mode) {
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  size_t i = 0;
  while (i < srcLen) {
    int n = SequenceLength(s[i]);
    if (static_cast<size_t>(n) > srcLen - i) return kTruncated;
    char32_t v;
    if (IsLegalSequence(s + i, n)) {
      v = DecodeLegal(s + i, n);
    } else {
      // Lenient mode keeps the lead byte as the code point of the same value and goes on at the
      // next byte, so a bad sequence's trail bytes are then decoded one by one.
      if (mode == Mode::kStrict) return kIllFormed;
      v = s[i];
      n = 1;
    }
    // On a full sink, i still points at the unconverted sequence and sink.n counts only what was
    // stored.
    if (!sink.Put(v)) return kOutputFull;
    i += static_cast<size_t>(n);
  }
  return kOk;
}

}  // namespace

int Utf8ToUtf16(const char* src, size_t srcLen, char16_t* dst, size_t dstCap,
                Mode mode, size_t* written) {
  Utf16Sink sink{dst, dstCap};
  int rc = Decode(src, srcLen, sink, mode);
  // Set on every result, failures included, since dst keeps the converted prefix.
  if (written) *written = sink.n;
  return rc;
}

int Utf8ToUtf32(const char* src, size_t srcLen, char32_t* dst, size_t dstCap,
                Mode mode, size_t* written) {
  Utf32Sink sink{dst, dstCap};
  int rc = Decode(src, srcLen, sink, mode);
  if (written) *written = sink.n;
  return rc;
}

// Only a high surrogate as the last unit fails (kTruncated); a high surrogate not followed by a
// low one, or a lone low surrogate, is encoded as three bytes of its own value.
int Utf16ToUtf8(const char16_t* src, size_t srcLen, char* dst, size_t dstCap,
                size_t* written) {
  auto* out = reinterpret_cast<uint8_t*>(dst);
  size_t n = 0;
  int rc = kOk;
  for (size_t i = 0; i < srcLen; ++i) {
    char32_t v = src[i];
    if (v >= 0xD800 && v <= 0xDBFF) {
      if (i + 1 == srcLen) {
        rc = kTruncated;
        break;
      }
      char32_t low = src[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    const size_t len = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
    // Checked before writing, so a character goes out whole or not at all.
    if (dstCap - n < len) {
      rc = kOutputFull;
      break;
    }
    switch (len) {
      case 1:
        out[n++] = static_cast<uint8_t>(v);
        break;
      case 2:
        out[n++] = static_cast<uint8_t>(0xC0 | (v >> 6));
        out[n++] = static_cast<uint8_t>(0x80 | (v & 0x3F));
        break;
      case 3:
        out[n++] = static_cast<uint8_t>(0xE0 | (v >> 12));
        out[n++] = static_cast<uint8_t>(0x80 | ((v >> 6) & 0x3F));
        out[n++] = static_cast<uint8_t>(0x80 | (v & 0x3F));
        break;
      default:
        out[n++] = static_cast<uint8_t>(0xF0 | (v >> 18));
        out[n++] = static_cast<uint8_t>(0x80 | ((v >> 12) & 0x3F));
        out[n++] = static_cast<uint8_t>(0x80 | ((v >> 6) & 0x3F));
        out[n++] = static_cast<uint8_t>(0x80 | (v & 0x3F));
        break;
    }
  }
  if (written) *written = n;
  return rc;
}

// Each input byte yields at most one UTF-16 unit and each UTF-16 unit at most
// three bytes (a pair: four bytes for two units), so the buffers below can
// never fill up.
std::u16string Utf8ToUtf16String(std::string_view src, Mode mode) {
  std::u16string out(src.size(), u'\0');
  size_t n = 0;
  if (Utf8ToUtf16(src.data(), src.size(), out.data(), out.size(), mode, &n) != kOk)
    return {};
  // Searching only the n written units makes the resize drop the unused tail of the buffer even
  // when the input holds no NUL.
  out.resize(std::find(out.begin(), out.begin() + n, u'\0') - out.begin());
  return out;
}

std::string Utf16ToUtf8String(std::u16string_view src) {
  std::string out(src.size() * 3, '\0');
  size_t n = 0;
  if (Utf16ToUtf8(src.data(), src.size(), out.data(), out.size(), &n) != kOk) return {};
  out.resize(std::find(out.begin(), out.begin() + n, '\0') - out.begin());
  return out;
}

namespace {

// Trail bytes a lead byte announces; -1 for a byte that cannot lead (a trail
// byte, an overlong two-byte lead, or one beyond U+10FFFF).
int DroppingTrailLength(uint8_t lead) {
  if (lead < 0x80) return 0;
  if (lead < 0xC2) return -1;
  if (lead < 0xE0) return 1;
  if (lead < 0xF0) return 2;
  if (lead <= 0xF4) return 3;
  return -1;
}

int EncodedLength(char32_t v) { return v <= 0x7F ? 1 : v <= 0x7FF ? 2 : v <= 0xFFFF ? 3 : 4; }

bool IsScalarValue(char32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

void AppendUtf8(std::string& out, char32_t v) {
  switch (EncodedLength(v)) {
    case 1:
      out.push_back(static_cast<char>(v));
      break;
    case 2:
      out.push_back(static_cast<char>(0xC0 | (v >> 6)));
      out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
      break;
    case 3:
      out.push_back(static_cast<char>(0xE0 | (v >> 12)));
      out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
      break;
    default:
      out.push_back(static_cast<char>(0xF0 | (v >> 18)));
      out.push_back(static_cast<char>(0x80 | ((v >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((v >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (v & 0x3F)));
      break;
  }
}

}  // namespace

std::u16string Utf8ToUtf16Dropping(std::string_view src) {
  const auto* s = reinterpret_cast<const uint8_t*>(src.data());
  const size_t end = src.size();
  std::u16string out;
  out.reserve(end);
  size_t i = 0;
  while (i < end) {
    const uint8_t lead = s[i++];
    const int trail = DroppingTrailLength(lead);
    if (trail < 0) continue;
    if (trail == 0) {
      out.push_back(lead);
      continue;
    }
    // The lead keeps its low 6 - trail bits: 0x1F for one trail byte, 0x0F for two, 0x07 for
    // three.
    char32_t v = lead & ((1u << (6 - trail)) - 1);
    bool ok = true;
    // The loop stops at the first non-trail byte, which is already consumed, so it is dropped with
    // the lead rather than read as a new lead.
    for (int k = 0; k < trail && ok; ++k) {
      if (i == end) return out;  // cut off: the rest is dropped
      const uint8_t b = s[i++];
      ok = IsTrail(b);
      v = (v << 6) | (b & 0x3F);
    }
    // Drops surrogates, values above U+10FFFF and overlong forms: E0 80 80 decodes to 0, whose
    // EncodedLength is 1, not 3.
    if (!ok || !IsScalarValue(v) || EncodedLength(v) != trail + 1) continue;
    if (v <= 0xFFFF) {
      out.push_back(static_cast<char16_t>(v));
    } else {
      v -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 | (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 | (v & 0x3FF)));
    }
  }
  return out;
}

std::string Utf16ToUtf8Dropping(std::u16string_view src) {
  std::string out;
  out.reserve(src.size() * 3);
  size_t i = 0;
  while (i < src.size()) {
    const char16_t w1 = src[i++];
    if (w1 < 0xD800 || w1 > 0xDFFF) {
      AppendUtf8(out, w1);
      continue;
    }
    if (w1 > 0xDBFF || i == src.size()) continue;  // a lone low surrogate, or cut off
    const char16_t w2 = src[i++];
    if (w2 < 0xDC00 || w2 > 0xDFFF) continue;  // both go
    AppendUtf8(out, 0x10000 + ((char32_t(w1 & 0x3FF) << 10) | (w2 & 0x3FF)));
  }
  return out;
}

std::string Utf8Replacing(std::string_view src) {
  std::string out;
  out.reserve(src.size());
  const auto* s = reinterpret_cast<const uint8_t*>(src.data());
  const size_t n = src.size();
  size_t i = 0;
  while (i < n) {
    const int len = SequenceLength(s[i]);
    // The length is checked first because IsLegalSequence reads len bytes.
    if (static_cast<size_t>(len) <= n - i && IsLegalSequence(s + i, len)) {
      out.append(src.substr(i, static_cast<size_t>(len)));
      i += static_cast<size_t>(len);
    } else {
      // Only one byte is replaced and skipped, so each trail byte of a bad sequence, not legal on
      // its own, then gets its own U+FFFD.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace kestrin::utf
