#include "uUtils.Download.h"

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace uUtilsDownload {
namespace {

// Fixed-point text with `decimals` places, halves away from zero.
std::string Fixed(double aValue, int aDecimals) {
  double scale = std::pow(10.0, aDecimals);
  double rounded = std::round(aValue * scale) / scale;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", aDecimals, rounded);
  return buf;
}

// Up to four decimals, trailing zeros (and a bare separator) left off. The
// separator is the one printf used: the C library's numeric locale, which
// the application takes from the environment (a comma under de_DE).
std::string Currency(double aValue) {
  std::string s = Fixed(aValue, 4);
  while (s.back() == '0') s.pop_back();
  const char* point = std::localeconv()->decimal_point;
  const std::size_t n = std::strlen(point);
  if (n > 0 && s.size() >= n && s.compare(s.size() - n, n, point) == 0) s.resize(s.size() - n);
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::string FormatByteSize(float aSize) {
  const double size = aSize;
  if (size < 1024.0) return Currency(size) + "B";
  if (size < 1048576.0) return Fixed(size / 1024.0, 0) + "K";
  if (size < 1073741824.0) return Fixed(size / 1048576.0, 2) + "M";
  return Fixed(size / 1073741824.0, 2) + "G";
}

std::string ProgressText(std::int64_t aReceived, std::int64_t aTotal, std::int64_t aSpeed) {
  if (aTotal < 0) aTotal = 0;  // the engine reports -1 for an unknown size
  return FormatByteSize(static_cast<float>(aReceived)) + " / " + FormatByteSize(static_cast<float>(aTotal)) +
         " 当前网速: " + FormatByteSize(static_cast<float>(aSpeed));
}

TBarState BarState(std::int64_t aReceived, std::int64_t aTotal) {
  TBarState bar;
  if (aTotal <= 0) return bar;
  if (aReceived < 0) aReceived = 0;
  if (aReceived > aTotal) aReceived = aTotal;
  while (aTotal > INT_MAX) {
    aTotal >>= 1;
    aReceived >>= 1;
  }
  bar.Maximum = static_cast<int>(aTotal);
  bar.Value = static_cast<int>(aReceived);
  return bar;
}

}  // namespace uUtilsDownload
