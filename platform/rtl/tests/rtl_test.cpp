/*
 * Exercises the run-time library helpers through their public calls: formatting, integer parsing,
 * date-time text, JSON parsing and writing, exception class names, unit sections, command-line
 * access and the program-end signal. Most tests are tables of input and expected output, so a new
 * case is one more row.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/CommandLine.h"
#include "rtl/DateTime.h"
#include "rtl/Exception.h"
#include "rtl/Format.h"
#include "rtl/Json.h"
#include "rtl/ProgramEnd.h"
#include "rtl/StrUtils.h"
#include "rtl/UnitSections.h"

using namespace kestrin::platform;

TEST(FormatTest, SpecifiersFlagsAndMismatchedArguments) {
  struct Case {
    std::string fmt;
    std::vector<TVarRec> args;
    std::string expected;
  };
  // Expected results fix the lenient rules: a missing argument prints nothing, surplus ones are
  // dropped, and a mismatched type prints as its own kind.
  const std::vector<Case> cases = {
      {"plain", {}, "plain"},
      {"%d items", {42}, "42 items"},
      {"%s=%d", {"a", -7}, "a=-7"},
      {"%u", {4294967295u}, "4294967295"},
      {"%x %X", {255, 255}, "ff FF"},
      {"%.3f", {1.0 / 3}, "0.333"},
      {"%f", {2.5}, "2.50"},  // two decimals by default
      {"%5d|%-5d|", {42, 42}, "   42|42   |"},
      {"%.2s", {"abcdef"}, "ab"},
      {"100%%", {}, "100%"},
      {"%d %d", {1}, "1 "},           // missing argument prints nothing
      {"%d", {1, 2, 3}, "1"},         // surplus arguments are ignored
      {"%d", {"text"}, "text"},       // text to %d stays text
      {"%s", {3}, "3"},               // a number to %s prints as a number
      {"tail %", {1}, "tail %"},      // a lone % at the end is copied
      {"%s[%u]", {"主线程", 12u}, "主线程[12]"},
  };
  for (const auto& c : cases) {
    std::string got;
    // Format takes a braced list, so the arguments are spelled out by count. A case with more than
    // three arguments would pass only its first three.
    switch (c.args.size()) {
      case 0: got = Format(c.fmt, {}); break;
      case 1: got = Format(c.fmt, {c.args[0]}); break;
      case 2: got = Format(c.fmt, {c.args[0], c.args[1]}); break;
      default: got = Format(c.fmt, {c.args[0], c.args[1], c.args[2]}); break;
    }
    EXPECT_EQ(got, c.expected) << "format: " << c.fmt;
  }
}

TEST(StrToIntTest, AcceptsWhatTheRunTimeLibraryAccepts) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> expected;
  };
  // Hex is accepted after "$", "0x" or "x" and wraps into the signed range, so "$FFFFFFFF" gives
  // -1. The same bits written in decimal overflow and give nothing. Leading blanks are skipped,
  // but trailing ones are not.
  const Case cases[] = {
      {"3", 3},          {"-1", -1},        {"+7", 7},          {"  12", 12},
      {"$1F", 31},       {"0x10", 16},      {"x10", 16},        {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},           {"$FFFFFFFF", -1},  {"2147483648", std::nullopt},
      {"", std::nullopt}, {"abc", std::nullopt}, {"1a", std::nullopt}, {"1 ", std::nullopt},
      {"-", std::nullopt}, {"0x", std::nullopt}, {"-LogToMode", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryStrToInt(c.text), c.expected) << "text: '" << c.text << "'";
}

TEST(DateTimeTest, FormatsTheFileNamePatternAndRoundTrips) {
  // 2026-12-15 19:43:05.250 as days since 1899-12-30.
  const TDateTime value = 46371.0 + (19 * 3600 + 43 * 60 + 5.25) / 86400.0;
  // "nn" is minutes and "mm" after "hh:" is minutes too; the two patterns yield the same time.
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", value), "20261215194305");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm:ss.zzz", value), "2026-12-15 19:43:05.250");
  const TDateTime now = Now();
  // The tolerance is two milliseconds expressed in days, 2 / 86400000.
  EXPECT_NEAR(ToDateTime(FromDateTime(now)), now, 1.0 / 86400000.0 * 2);
  EXPECT_EQ(FormatDateTime("yyyymmddhhnnss", Now()).size(), 14u);
}

TEST(JsonTest, ParseGivesObjectsOtherValuesOrNothing) {
  struct Case {
    std::string text;
    bool parses;
    bool object;
  };
  const Case cases[] = {
      {"{}", true, true},
      {R"({"a":1,"b":"x"})", true, true},
      {"[1,2]", true, false},
      {"\"s\"", true, false},
      {"42", true, false},
      {"", false, false},
      {"{", false, false},
      {"{} trailing", false, false},
      {"<html></html>", false, false},
      {"\"\xff\xfe\"", false, false},  // invalid UTF-8
      {std::string(100000, '[') + std::string(100000, ']'), true, false},  // deep, no recursion
  };
  for (const auto& c : cases) {
    auto v = TJSONValue::ParseJSONValue(c.text);
    // Parse failure is reported as a null result, never as an exception.
    ASSERT_EQ(v != nullptr, c.parses) << "text: " << c.text.substr(0, 40);
    if (!v) continue;
    EXPECT_EQ(v->IsObject(), c.object);
    // IsObject and the dynamic type must agree, so callers may use either.
    EXPECT_EQ(dynamic_cast<TJSONObject*>(v.get()) != nullptr, c.object);
  }
}

TEST(JsonTest, ObjectMembersAndText) {
  TJSONObject o;
  o.AddPair("name", "张三").AddPair("n", 5).AddPair("ok", true).AddPair("x", 1.5);
  // Adding an existing key replaces its value in place, so the count stays 4 and "n" keeps its
  // second position.
  o.AddPair("n", 6);  // replaces
  EXPECT_EQ(o.Count(), 4u);
  EXPECT_EQ(o.GetString("name"), "张三");
  // GetString turns non-string values into their JSON text, so 6 reads as "6" and true as "true".
  EXPECT_EQ(o.GetString("n"), "6");
  EXPECT_EQ(o.GetString("ok"), "true");
  EXPECT_EQ(o.GetString("missing"), std::nullopt);
  EXPECT_EQ(o.ToString(), R"({"name":"张三","n":6,"ok":true,"x":1.5})");
}

TEST(JsonTest, TextOfParsedValuesReadsBackTheSame) {
  const std::string cases[] = {
      "{}", "[]", "null", "true", "false", "0", "-7", "4294967295", "-9223372036854775808",
      "18446744073709551615", "1.5", R"("a\"b\\c\n\u0001")", R"({"a":[1,{"b":[]},{}],"c":{"d":null}})",
      R"([[],[[]],{"":""}])", "\"\u5F20\"",
  };
  for (const std::string& text : cases) {
    auto v = TJSONValue::ParseJSONValue(text);
    ASSERT_TRUE(v) << text;
    auto again = TJSONValue::ParseJSONValue(v->ToString());
    ASSERT_TRUE(again) << text;
    // Compares the parsed documents rather than the text, so number spelling and escapes may
    // differ as long as the values agree.
    EXPECT_TRUE(again->Doc() == v->Doc()) << text << " -> " << v->ToString();
  }
  // Whitespace between tokens is dropped when written back.
  EXPECT_EQ(JsonText(TJSONValue::ParseJSONValue(R"( { "a" : [ 1 , "x" ] } )")->Doc()), R"({"a":[1,"x"]})");
}

TEST(JsonTest, AMillionLevelsAreWrittenWithoutRecursion) {
  // A hostile reply nested this deep used to overflow the stack when logged.
  constexpr size_t kDepth = 1000000;
  std::string text;
  text.reserve(kDepth * 6 + 8);
  // Levels alternate between an object holding key "a" and an array. With kDepth 2 the text is
  // {"a":[1]}.
  for (size_t i = 0; i < kDepth; ++i) text += i % 2 ? "[" : "{\"a\":";
  text += "1";
  // Closes from the innermost level outward, mirroring the opening loop's choice for each index.
  for (size_t i = kDepth; i-- > 0;) text += i % 2 ? "]" : "}";
  auto v = TJSONValue::ParseJSONValue(text);
  ASSERT_TRUE(v);
  // The writer must reproduce the exact text, again without recursion.
  EXPECT_TRUE(v->ToString() == text);
}

TEST(ExceptionTest, ClassNames) {
  EXPECT_EQ(ExceptionClassName(Exception("m")), "Exception");
  // A class name given as the second argument overrides "Exception".
  EXPECT_EQ(ExceptionClassName(Exception("m", "EIdReadTimeout")), "EIdReadTimeout");
  EXPECT_EQ(ExceptionClassName(EInvalidCast()), "EInvalidCast");
  EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), "std::out_of_range");
}

namespace {
std::vector<std::string> gTrace;
}

TEST(UnitSectionsTest, InitialisesInOrderAndFinalisesInReverse) {
  gTrace.clear();
  {
    TUnitSections units({
        {"a", [] { gTrace.push_back("init a"); }, [] { gTrace.push_back("fini a"); }},
        {"b", nullptr, [] { gTrace.push_back("fini b"); }},
        {"c", [] { gTrace.push_back("init c"); }, nullptr},
    });
    gTrace.push_back("body");
  }
  EXPECT_EQ(gTrace, (std::vector<std::string>{"init a", "init c", "body", "fini b", "fini a"}));
}

TEST(UnitSectionsTest, FailedInitialisationFinalisesTheEarlierOnes) {
  gTrace.clear();
  EXPECT_THROW(TUnitSections({
                   {"a", [] { gTrace.push_back("init a"); }, [] { gTrace.push_back("fini a"); }},
                   {"b", [] { throw Exception("boom"); }, [] { gTrace.push_back("fini b"); }},
               }),
               Exception);
  // b's initialisation threw, so only a, which succeeded, is finalised.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"init a", "fini a"}));
}

TEST(CommandLineTest, ParamStrAndArgs) {
  const char* argv[] = {"Start", "1", "-LogToMode:File"};
  SetCommandLine(3, argv);
  // The program name at index 0 is not counted.
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(0), "Start");
  EXPECT_EQ(ParamStr(2), "-LogToMode:File");
  // Any index outside 0..ParamCount gives an empty string rather than failing.
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(ParamStr(-1), "");
  EXPECT_EQ(ParamArgs(), (std::vector<std::string>{"1", "-LogToMode:File"}));
}

// The program's end wakes a sleeper at once and makes its descriptor
// readable for poll; before it, a sleep lasts its time.
TEST(ProgramEndTest, WakesSleepersAndPollers) {
  ASSERT_FALSE(ProgramEnding());
  EXPECT_TRUE(SleepUnlessProgramEnds(std::chrono::milliseconds(1)));
  pollfd p{ProgramEndFd(), POLLIN, 0};
  ASSERT_GE(p.fd, 0);
  // A zero timeout only checks readiness, so 0 means the descriptor is not yet readable.
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  bool slept = true;
  std::thread sleeper([&] { slept = SleepUnlessProgramEnds(std::chrono::seconds(60)); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  BeginProgramEnd();
  BeginProgramEnd();  // once is enough; twice changes nothing
  sleeper.join();     // long before its minute
  EXPECT_FALSE(slept);
  EXPECT_TRUE(ProgramEnding());
  EXPECT_EQ(::poll(&p, 1, 0), 1);
  EXPECT_FALSE(SleepUnlessProgramEnds(std::chrono::seconds(60)));
  // Lets later tests in the same process start before the end again.
  ResetProgramEndForTesting();
  EXPECT_FALSE(ProgramEnding());
  EXPECT_EQ(::poll(&p, 1, 0), 0);
}
