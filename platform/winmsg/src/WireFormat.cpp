/*
 * Converts window requests and replies to and from fixed-size byte frames. Every multi-byte field
 * is written least significant byte first by the local Put/Get helpers, so the layout does not
 * depend on the host's byte order. Each frame starts with a four-byte marker, and the request and
 * reply markers differ. The decoders accept only a frame of exactly the expected size with the
 * right marker and in-range fields; anything else gives an empty optional, never a partial value.
 */
#include <cstring>

#include "winmsg/WindowMessages.h"

namespace kestrin::platform {

namespace {

// The request and reply markers differ, so a reply frame can never be decoded as a request, or the
// other way round.
constexpr std::uint8_t kRequestMagic[4] = {'K', 'W', 'M', '1'};
constexpr std::uint8_t kReplyMagic[4] = {'K', 'W', 'R', '1'};

// Little-endian: 1129 (0x469) is written as 69 04 00 00.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Walks from the highest byte down, shifting left each step, so this is the exact inverse of
// Put32.
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

// Request layout: marker at 0-3, kind at 4-7, message number at 8-11, a zero reserved word at
// 12-15, wParam at 16-23 and lParam at 24-31.
std::array<std::uint8_t, kWindowRequestSize> EncodeWindowRequest(const WindowRequest& aRequest) {
  std::array<std::uint8_t, kWindowRequestSize> out{};
  std::memcpy(out.data(), kRequestMagic, 4);
  Put32(out.data() + 4, static_cast<std::uint32_t>(aRequest.Kind));
  Put32(out.data() + 8, aRequest.Message.Msg);
  // The decoder rejects a frame whose reserved word is not zero.
  Put32(out.data() + 12, 0);
  Put64(out.data() + 16, aRequest.Message.WParam);
  // The cast keeps the two's-complement bits, so an lParam of -1 goes out as eight 0xFF bytes and
  // DecodeWindowRequest casts it back to -1.
  Put64(out.data() + 24, static_cast<std::uint64_t>(aRequest.Message.LParam));
  return out;
}

std::optional<WindowRequest> DecodeWindowRequest(const std::uint8_t* aData, std::size_t aSize) {
  // The size must match exactly, so both truncated and overlong frames are refused.
  if (!aData || aSize != kWindowRequestSize || std::memcmp(aData, kRequestMagic, 4) != 0)
    return std::nullopt;
  const std::uint32_t kind = Get32(aData + 4);
  // Only kinds 1 to 3 are accepted; in this encoding Send is 1.
  if (kind < 1 || kind > 3 || Get32(aData + 12) != 0) return std::nullopt;
  WindowRequest r;
  r.Kind = static_cast<WindowRequestKind>(kind);
  r.Message.Msg = Get32(aData + 8);
  r.Message.WParam = Get64(aData + 16);
  r.Message.LParam = static_cast<std::int64_t>(Get64(aData + 24));
  return r;
}

std::array<std::uint8_t, kWindowReplySize> EncodeWindowReply(const WindowReply& aReply) {
  std::array<std::uint8_t, kWindowReplySize> out{};
  std::memcpy(out.data(), kReplyMagic, 4);
  // Reply layout: marker at 0-3, status at 4-7 and the signed result at 8-15, with no reserved
  // word.
  Put32(out.data() + 4, static_cast<std::uint32_t>(aReply.Status));
  Put64(out.data() + 8, static_cast<std::uint64_t>(aReply.Result));
  return out;
}

std::optional<WindowReply> DecodeWindowReply(const std::uint8_t* aData, std::size_t aSize) {
  if (!aData || aSize != kWindowReplySize || std::memcmp(aData, kReplyMagic, 4) != 0)
    return std::nullopt;
  const std::uint32_t status = Get32(aData + 4);
  // Only statuses 0 and 1 decode; 2 or more is refused.
  if (status > 1) return std::nullopt;
  WindowReply r;
  r.Status = static_cast<WindowReplyStatus>(status);
  r.Result = static_cast<std::int64_t>(Get64(aData + 8));
  return r;
}

}  // namespace kestrin::platform
