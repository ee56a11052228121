/*
 * Converts system time points to and from TDateTime. ToDateTime adds the local UTC offset, so the
 * stored value is wall-clock time. FromDateTime undoes that through mktime, which treats the
 * broken-down fields as local time. FormatDateTime breaks the value down with gmtime_r, so
 * formatting applies no time zone and prints the wall-clock fields that were stored.
 */
#include "rtl/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kestrin::platform {

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

}  // namespace

TDateTime ToDateTime(std::chrono::system_clock::time_point aTime) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(aTime.time_since_epoch()).count();
  // Floor division for times before the epoch: ms = -1500 first gives seconds -1 and millis -500,
  // then millis 500 and seconds -2.
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  // Local wall-clock seconds since the epoch.
  const double wall = static_cast<double>(seconds + local.tm_gmtoff) + millis / 1000.0;
  // At UTC midnight on 1970-01-01 in a zone one hour ahead, wall is 3600, giving 25569 +
  // 3600/86400 = 25569.0416….
  return kUnixEpochDays + wall / kSecondsPerDay;
}

std::chrono::system_clock::time_point FromDateTime(TDateTime aValue) {
  using namespace std::chrono;
  const double wall = (aValue - kUnixEpochDays) * kSecondsPerDay;
  // floor keeps the fraction of a second non-negative for dates before 1970, as in ToDateTime.
  std::time_t wallSeconds = static_cast<std::time_t>(std::floor(wall));
  const long millis = std::lround((wall - static_cast<double>(wallSeconds)) * 1000.0);
  std::tm broken{};
  // The wall-clock seconds are split into fields as though they were UTC. mktime then reads those
  // fields as local time, and tm_isdst = -1 lets it decide whether daylight time applies.
  gmtime_r(&wallSeconds, &broken);  // the wall-clock fields
  broken.tm_isdst = -1;
  const std::time_t utc = std::mktime(&broken);
  return system_clock::from_time_t(utc) + milliseconds(millis);
}

TDateTime Now() { return ToDateTime(std::chrono::system_clock::now()); }

std::string FormatDateTime(const std::string& aPattern, TDateTime aValue) {
  // Break the value down from its wall-clock fields (no time zone involved).
  const double wall = (aValue - kUnixEpochDays) * kSecondsPerDay;
  double whole = std::floor(wall);
  // A fraction of 0.9996 s rounds to 1000 ms. The carry turns that into 0 ms of the next second,
  // so "zzz" never prints 1000.
  long millis = std::lround((wall - whole) * 1000.0);
  if (millis >= 1000) {
    millis -= 1000;
    whole += 1;
  }
  const std::time_t seconds = static_cast<std::time_t>(whole);
  std::tm t{};
  gmtime_r(&seconds, &t);

  std::string out;
  char buf[32];
  auto put = [&](const char* fmt, long v) {
    std::snprintf(buf, sizeof buf, fmt, v);
    out += buf;
  };
  // The flag is cleared only by other tokens, not by literal characters. So in "hh:mm" the ':' is
  // copied, the flag stays set and "mm" prints minutes. A lone "mm" prints the month.
  bool afterHour = false;
  for (std::size_t i = 0; i < aPattern.size();) {
    auto starts = [&](const char* token) { return aPattern.compare(i, std::char_traits<char>::length(token), token) == 0; };
    // Longer tokens are tested first, so "yyyy" is not read as two "yy". A single 'y', 'm' or 'h'
    // is copied as it stands.
    if (starts("yyyy")) { put("%04ld", t.tm_year + 1900L); i += 4; afterHour = false; }
    else if (starts("yy")) { put("%02ld", (t.tm_year + 1900L) % 100); i += 2; afterHour = false; }
    else if (starts("mm")) { put("%02ld", afterHour ? t.tm_min : t.tm_mon + 1L); i += 2; afterHour = false; }
    else if (starts("dd")) { put("%02ld", t.tm_mday); i += 2; afterHour = false; }
    else if (starts("hh")) { put("%02ld", t.tm_hour); i += 2; afterHour = true; }
    else if (starts("nn")) { put("%02ld", t.tm_min); i += 2; afterHour = false; }
    else if (starts("ss")) { put("%02ld", t.tm_sec); i += 2; afterHour = false; }
    else if (starts("zzz")) { put("%03ld", millis); i += 3; afterHour = false; }
    else { out += aPattern[i]; ++i; }
  }
  return out;
}

}  // namespace kestrin::platform
