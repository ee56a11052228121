// printf-like formatting with the run-time library's rules for the
// specifiers the client uses: %s %d %u %x %X %f %e %g with flags, width and
// precision, and %%. Arguments are typed, so a wrong specifier never reads
// garbage: a number given to %s prints as a number, text given to %d prints
// as text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrin::platform {

// One argument of Format: integer, floating point, text or pointer.
class TVarRec {
 public:
  enum class Kind { Int, UInt, Float, Text, Pointer };

  TVarRec(int v) : FKind(Kind::Int), FInt(v) {}
  TVarRec(long v) : FKind(Kind::Int), FInt(v) {}
  TVarRec(long long v) : FKind(Kind::Int), FInt(v) {}
  TVarRec(unsigned v) : FKind(Kind::UInt), FUInt(v) {}
  TVarRec(unsigned long v) : FKind(Kind::UInt), FUInt(v) {}
  TVarRec(unsigned long long v) : FKind(Kind::UInt), FUInt(v) {}
  TVarRec(bool v) : FKind(Kind::Int), FInt(v ? 1 : 0) {}
  TVarRec(double v) : FKind(Kind::Float), FFloat(v) {}
  TVarRec(const char* v) : FKind(Kind::Text), FText(v ? v : "") {}
  TVarRec(std::string_view v) : FKind(Kind::Text), FText(v) {}
  TVarRec(const std::string& v) : FKind(Kind::Text), FText(v) {}
  TVarRec(const void* v) : FKind(Kind::Pointer), FUInt(reinterpret_cast<std::uintptr_t>(v)) {}

  Kind GetKind() const { return FKind; }
  std::int64_t AsInt() const;
  std::uint64_t AsUInt() const;
  double AsFloat() const;
  std::string AsText() const;

 private:
  Kind FKind;
  std::int64_t FInt = 0;
  std::uint64_t FUInt = 0;
  double FFloat = 0;
  std::string_view FText;
};

// Formats aArgs into aFormat. A specifier without an argument left prints
// nothing; surplus arguments are ignored. Never throws on a bad format.
std::string Format(std::string_view aFormat, std::initializer_list<TVarRec> aArgs);

}  // namespace kestrin::platform
