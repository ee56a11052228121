// uUtils.Getmac: the machine identifier sent with usage statistics: the
// hardware addresses of the machine's network adapters (loopback excluded),
// sorted, joined and reduced to an MD5 digest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The joined upper-case addresses (aHash false) or their MD5 as 32
// lower-case hex digits (aHash true); "unknow" when no adapter has an
// address. Raises Exception (class "EOSError") when the adapter list
// cannot be read or the machine has no adapter besides loopback.
std::string GetMac(bool aHash);
// Each byte as two upper-case hex digits, joined by "-"; "" for length 0.
std::string MacToStr(const uint8_t* aAddress, size_t aLength);

// The unit's own steps, reachable for tests.
namespace uUtilsGetmacDetail {

// Hardware addresses of the adapters, in the order the system lists them.
std::vector<std::vector<uint8_t>> AdapterAddresses();
// Steps 3 to 6 of GetMac over given addresses.
std::string MacFromAddresses(const std::vector<std::vector<uint8_t>>& aAddresses, bool aHash);
// MD5 of aData as 32 lower-case hex digits.
std::string Md5Hex(std::string_view aData);

}  // namespace uUtilsGetmacDetail
