// uUtils.Download: the texts and the bar of the pop-up browser's download
// line, apart from the widgets so tests drive them without a display.
#pragma once

#include <cstdint>
#include <string>

namespace uUtilsDownload {

// A byte count as the download line shows it: below 1,024 the value with
// up to four decimals (none for a whole number) and "B"; below 1,024² the
// kibibytes rounded to a whole number and "K"; below 1,024³ the mebibytes
// with two decimals and "M"; else the gibibytes with two decimals and "G".
// Halves round away from zero; no space before the unit. The decimal
// separator is the C library's numeric locale's (LC_NUMERIC).
std::string FormatByteSize(float aSize);

// "<received> / <total> 当前网速: <speed>", each through FormatByteSize
// (each count taken to single precision first); an unknown total (-1)
// reads as 0.
std::string ProgressText(std::int64_t aReceived, std::int64_t aTotal, std::int64_t aSpeed);

// What the progress bar shows. A bar holds int values: counts are scaled
// down until the total fits, so a download over 2 GiB still fills the bar
// in step. An unknown total (zero or negative) gives a busy bar, which
// Qt draws for a range of 0..0.
struct TBarState {
  int Maximum = 0;
  int Value = 0;
  bool Busy() const { return Maximum == 0; }
};
TBarState BarState(std::int64_t aReceived, std::int64_t aTotal);

}  // namespace uUtilsDownload
