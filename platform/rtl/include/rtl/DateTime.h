// TDateTime: a date and time held as a count of days since 1899-12-30 whose
// fraction is the time of day, in local time.
#pragma once

#include <chrono>
#include <string>

namespace kestrin::platform {

using TDateTime = double;

// The local time now.
TDateTime Now();
// Converts between TDateTime (local) and system time points.
TDateTime ToDateTime(std::chrono::system_clock::time_point aTime);
std::chrono::system_clock::time_point FromDateTime(TDateTime aValue);

// Formats a date-time with the run-time library's pattern letters:
// yyyy yy mm dd hh nn ss zzz (m after h is minutes, as in "hh:mm"); any other
// character is copied. Used for file names ("yyyymmddhhnnss") and log lines.
std::string FormatDateTime(const std::string& aPattern, TDateTime aValue);

}  // namespace kestrin::platform
