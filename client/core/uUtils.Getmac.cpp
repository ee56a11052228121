/*
 * Builds a machine identifier from network hardware addresses. AdapterAddresses reads the system's
 * interface list and keeps the link-level address of each non-loopback adapter. MacFromAddresses
 * renders each address with MacToStr, drops blank ones, sorts them, concatenates them, and
 * optionally reduces the result to an MD5 hex digest through OpenSSL. GetMac chains the two.
 */
#include "uUtils.Getmac.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <openssl/evp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "rtl/Exception.h"

using kestrin::platform::Exception;

namespace uUtilsGetmacDetail {
namespace {

bool HasNonSpace(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return !std::isspace(c); });
}

std::string TrimUpper(std::string s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), space));
  s.erase(std::find_if_not(s.rbegin(), s.rend(), space).base(), s.end());
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

}  // namespace

std::vector<std::vector<uint8_t>> AdapterAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) throw Exception(std::strerror(errno), "EOSError");
  // The list is freed on every path out, including the exception for a machine with no adapter
  // besides loopback.
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);
  std::vector<std::vector<uint8_t>> addresses;
  bool anyAdapter = false;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // getifaddrs gives one entry per address family per interface; only AF_PACKET entries carry
    // the hardware address.
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    // An adapter with a zero-length address still counts here. It yields an empty vector, which
    // MacToStr turns into "" and MacFromAddresses drops, so such adapters alone lead to "unknow".
    anyAdapter = true;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    // sll_halen is clamped to the size of the sll_addr array.
    size_t length = std::min<size_t>(ll->sll_halen, sizeof ll->sll_addr);
    addresses.emplace_back(ll->sll_addr, ll->sll_addr + length);
  }
  if (!anyAdapter) throw Exception("No network adapter besides loopback", "EOSError");
  return addresses;
}

std::string Md5Hex(std::string_view aData) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(aData.data(), aData.size(), md, &length, EVP_md5(), nullptr) != 1)
    throw Exception("MD5 digest failed", "EOSError");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first: byte 0x3f gives "3f".
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::string MacFromAddresses(const std::vector<std::vector<uint8_t>>& aAddresses, bool aHash) {
  std::vector<std::string> list;
  for (const auto& address : aAddresses) {
    std::string text = MacToStr(address.data(), address.size());
    if (HasNonSpace(text)) list.push_back(std::move(text));
  }
  std::stable_sort(list.begin(), list.end(), LessNoCase);
  std::string joined;
  // No separator between addresses: "AA-BB" and "CC-DD" give "AA-BBCC-DD".
  for (const std::string& text : list) joined += TrimUpper(text);
  // The fallback text is returned unhashed, even when aHash is true.
  if (joined.empty()) return "unknow";
  return aHash ? Md5Hex(joined) : joined;
}

}  // namespace uUtilsGetmacDetail

std::string MacToStr(const uint8_t* aAddress, size_t aLength) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < aLength; ++i) {
    if (i > 0) out += '-';
    out += hex[aAddress[i] >> 4];
    out += hex[aAddress[i] & 15];
  }
  return out;
}

std::string GetMac(bool aHash) {
  return uUtilsGetmacDetail::MacFromAddresses(uUtilsGetmacDetail::AdapterAddresses(), aHash);
}
