/*
 * Signs a UTF-16 text with MD5 and writes the digest as upper-case hex. The digest covers either
 * the text's raw units or its FilterText form. Units always reach the digest as little-endian byte
 * pairs, so a text gets the same sign on any host. A unique_ptr frees the OpenSSL context on each
 * return.
 */
#include "text_sign.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>

#include <openssl/evp.h>

#include "text_filter.h"

namespace kestrin::vexilo {

namespace {

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool DigestUnits(EVP_MD_CTX* ctx, const char16_t* units, std::size_t count) {
  // Little-endian hosts hash the units in place; other hosts copy each unit, low byte first, into
  // a 4096-byte buffer, 2048 units per chunk.
  if constexpr (std::endian::native == std::endian::little) {
    return EVP_DigestUpdate(ctx, units, count * 2) == 1;
  } else {
    unsigned char bytes[4096];
    while (count != 0) {
      const std::size_t chunk = std::min(count, sizeof bytes / 2);
      for (std::size_t i = 0; i < chunk; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
      }
      if (EVP_DigestUpdate(ctx, bytes, chunk * 2) != 1) return false;
      units += chunk;
      count -= chunk;
    }
    return true;
  }
}

}  // namespace

bool SignText(const char16_t* text, char16_t* sign, std::size_t capacity, int mode,
              int filter_flags) {
  // Emptied first so that any false return leaves an empty sign.
  sign[0] = 0;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return false;

  const std::size_t length = std::u16string_view(text).size();
  bool ok = true;
  if (mode == kSignFiltered) {
    // A filtered text of no characters digests nothing.
    const std::size_t buffer_len = 4 * length;
    if (buffer_len >= 2) {
      auto buffer = std::make_unique<char16_t[]>(buffer_len);
      const std::size_t n = FilterText(text, buffer.get(), buffer_len, filter_flags);
      ok = DigestUnits(ctx.get(), buffer.get(), n);
    }
  } else {
    ok = DigestUnits(ctx.get(), text, length);
  }

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digest_len = 0;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), digest, &digest_len) != 1) return false;

  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::size_t written = 0;
  // MD5's 16 bytes give all 32 digits only when capacity is 35 or more, because written + 4 must
  // stay below capacity; with capacity 33 the loop stops after 15 bytes, at 30 digits.
  for (unsigned int i = 0; i < digest_len && written + 4 < capacity; ++i) {
    sign[written++] = kHex[digest[i] >> 4];
    sign[written++] = kHex[digest[i] & 0xF];
  }
  sign[written] = 0;
  return true;
}

}  // namespace kestrin::vexilo
