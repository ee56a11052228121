/*
 * Tests the logging unit. Settings are read from a cfg.dat file and then from command-line
 * switches, and are applied with Apply or UnitInitialization. Test lines are caught through the
 * sink's test hook, which reduces each line to its type and text. TLogTest sets a mode and
 * threshold before each test and turns logging off afterwards, so no later test writes into a
 * temporary folder that has already been removed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "TestSupport.h"
#include "ini/IniFile.h"
#include "log/LogSink.h"
#include "paths/Paths.h"
#include "rtl/CommandLine.h"
#include "rtl/Exception.h"
#include "uLog.h"

using kestrin::platform::SetCommandLine;
using kestrin::platform::Exception;

namespace fs = std::filesystem;
using kestrin::platform::LogSink;
using namespace uLogDetail;

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// The names in a folder, none when it does not exist.
std::vector<std::string> Listing(const std::string& aFolder) {
  std::vector<std::string> names;
  std::error_code ec;
  // Any error, including a missing folder, ends the loop quietly, so a folder that does not exist
  // lists as empty.
  for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename());
  // Sorting makes the before and after listings comparable whatever order the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(LogSettingsTest, CfgDatThenCommandLine) {
  struct Case {
    const char* name;
    const char* cfg;  // null: no cfg.dat
    std::vector<std::string> args;
    TLogToMode mode;
    TLogOutLevel level;
  };
  // The cases show that the built-in defaults are ltmNull and lolDebug, that an empty value means
  // ltmNull or lolWorn, that unknown text keeps the value already held, and that a switch with no
  // value counts as an empty value.
  const Case cases[] = {
      {"nothing at all", nullptr, {}, ltmNull, lolDebug},
      {"no [Log] section", "[Server]\nUrl=x\n", {}, ltmNull, lolDebug},
      {"file from cfg, level built in", "[Log]\nLogToMode=File\n", {}, ltmFile, lolDebug},
      {"cfg without regard to case", "[log]\nlogtomode=fileandview\nlogoutlevel=INFO\n", {}, ltmFileAndView, lolInfo},
      {"command line switches logging off", "[Log]\nLogToMode=File\n", {"-LogToMode", "Null"}, ltmNull, lolDebug},
      {"switch as the last argument", "[Log]\nLogToMode=File\nLogOutLevel=Info\n", {"1", "-LogToMode"}, ltmNull, lolInfo},
      {"level switch without value", nullptr, {"-LogToMode:View", "/LogOutLevel"}, ltmView, lolWorn},
      {"unknown level in cfg is ignored", "[Log]\nLogToMode=View\nLogOutLevel=Verbose\n", {}, ltmView, lolDebug},
      {"unknown level in cfg, command line sets", "[Log]\nLogOutLevel=Verbose\n", {"-LogOutLevel:Error"}, ltmNull, lolError},
      {"unknown mode on the command line keeps cfg", "[Log]\nLogToMode=FileAndView\n", {"-LogToMode:bogus"}, ltmFileAndView, lolDebug},
      {"empty values in cfg are recognised", "[Log]\nLogToMode=\nLogOutLevel=\n", {}, ltmNull, lolWorn},
      {"colon form", nullptr, {"-LogToMode:File"}, ltmFile, lolDebug},
      {"two arguments", nullptr, {"/logtomode", "file"}, ltmFile, lolDebug},
      {"name directly followed by the value", nullptr, {"-LogToModeFile", "-LogOutLevelWorn"}, ltmFile, lolWorn},
      {"next argument that is a switch is no value", nullptr, {"-LogToMode", "-LogOutLevel", "Info"}, ltmNull, lolInfo},
      {"first switch found counts", nullptr, {"-LogToMode:View", "-LogToMode:File"}, ltmView, lolDebug},
      {"switch needs its prefix", nullptr, {"LogToMode:File"}, ltmNull, lolDebug},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh folder, so a cfg.dat written by one case never reaches the next.
    TempDir dir;
    const std::string cfg = dir.Path() + "/cfg.dat";
    if (c.cfg) std::ofstream(cfg) << c.cfg;
    TLogSettings s = LoadSettings(cfg, c.args);
    EXPECT_EQ(s.Mode, c.mode) << c.name;
    EXPECT_EQ(s.Level, c.level) << c.name;
  }
}

TEST(LogSettingsTest, TextConversions) {
  // Empty text picks a value of its own (Null for the mode, Worn for the level), while text that
  // is not recognised, such as "-", returns the default passed in.
  EXPECT_EQ(TextToMode("", ltmFile), ltmNull);
  EXPECT_EQ(TextToMode("-", ltmFile), ltmFile);
  EXPECT_EQ(TextToMode("VIEW", ltmNull), ltmView);
  EXPECT_EQ(TextToLevel("", lolDebug), lolWorn);
  EXPECT_EQ(TextToLevel("-", lolInfo), lolInfo);
  EXPECT_EQ(TextToLevel("worn", lolDebug), lolWorn);
  EXPECT_EQ(FindSwitchValue({"-a"}, "LogToMode"), std::nullopt);
  // Only the first separator after the name is removed, so the rest of the argument stays in the
  // value.
  EXPECT_EQ(FindSwitchValue({"-LogToMode::x"}, "LogToMode"), ":x");  // one ":" is skipped
}

// Captures what reaches the sink: the type and text of every line.
class LogCapture {
 public:
  LogCapture() {
    // The hook may be called from other threads, so FLines is only touched under FMutex.
    LogSink::Default().SetCaptureForTesting([this](const std::string& aLine) {
      std::lock_guard lock(FMutex);
      // time \t thread \t type \t text \n
      auto t1 = aLine.find('\t'), t2 = aLine.find('\t', t1 + 1), t3 = aLine.find('\t', t2 + 1);
      // For "t\tth\tInfo\tabc\n", t1=1, t2=4, t3=9 and the size is 14. The type is
      // substr(5,4)="Info" and the text is substr(10,14-9-2=3)="abc", which drops the trailing
      // newline. The result is "Info abc".
      FLines.push_back(aLine.substr(t2 + 1, t3 - t2 - 1) + " " + aLine.substr(t3 + 1, aLine.size() - t3 - 2));
    });
  }
  // Removing the hook stops the sink from calling into a capture that no longer exists.
  ~LogCapture() { LogSink::Default().SetCaptureForTesting(nullptr); }
  std::vector<std::string> Take() {
    std::lock_guard lock(FMutex);
    // Returns the lines caught so far and leaves the list empty, so each Take sees only new lines.
    return std::exchange(FLines, {});
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FLines;
};

class TLogTest : public ::testing::Test {
 protected:
  void Use(TLogToMode aMode, TLogOutLevel aLevel) {
    Apply({aMode, aLevel}, FDir.Path() + "/Log");
    // Drops whatever Apply itself sent, so each test starts comparing from an empty capture.
    FCapture.Take();
  }
  // Runs before FCapture and FDir are destroyed, so nothing is written to the folder after it
  // goes.
  void TearDown() override { Apply({ltmNull, lolDebug}, FDir.Path() + "/Log"); }
  TempDir FDir;
  LogCapture FCapture;
};

TEST_F(TLogTest, ThresholdGatesEveryOperation) {
  Use(ltmFile, lolInfo);
  bool debugRan = false, infoRan = false;
  TLog::O(lolDebug, "hidden");
  TLog::O(lolInfo, "shown info");
  TLog::O(lolError, "shown error");
  // At the lolInfo threshold lolWorn passes, and it shows in the output as "Warning".
  TLog::O(lolWorn, "value of %s is %d", {"x", 5});
  TLog::O(lolDebug, "hidden %d", {1});
  // A name and a value come out as "name = value".
  TLog::O(lolInfo, "name", std::string("value"));
  TLog::AddSeparator(lolDebug);
  TLog::D([&] { debugRan = true; });
  TLog::I([&] { infoRan = true; });
  // A null callback is accepted and does nothing.
  TLog::D(nullptr);
  EXPECT_FALSE(debugRan);
  EXPECT_TRUE(infoRan);
  EXPECT_EQ(FCapture.Take(), (std::vector<std::string>{"Info shown info", "Error shown error",
                                                       "Warning value of x is 5", "Info name = value"}));
}

TEST_F(TLogTest, ModeOffSendsNothingAtAnyLevel) {
  Use(ltmNull, lolDebug);
  TLog::O(lolError, "nothing");
  TLog::MEnter(lolError, "nothing");
  TLog::Mii("nothing", [] {});
  EXPECT_TRUE(FCapture.Take().empty());
  // In ltmNull mode even the highest level counts as disabled.
  EXPECT_FALSE(TLog::Enabled(lolError));
}

TEST_F(TLogTest, BracketsFollowTheirEnterAndExitLevels) {
  Use(ltmFile, lolInfo);
  bool ran = false;
  TLog::Mid("Mid", [&] { ran = true; });  // exit level disabled: the name once, no exit line
  EXPECT_TRUE(ran);
  // A line written inside a bracket is indented by two spaces beyond its type.
  TLog::Mii("Mii", [] { TLog::O(lolInfo, "inside"); });
  TLog::Mdd("Mdd", [] {});  // enter level disabled: nothing
  {
    ILogMethodEnterExitPtr bracket = TLog::MEnterExit(lolInfo, lolError, "Tagged");
    bracket->SetExitTag("用时 5ms");
  }
  // The exception still passes through to the caller, and the exit line is written before it does.
  EXPECT_THROW(TLog::M(lolInfo, lolInfo, "Throws", [] { throw Exception("x"); }), Exception);
  EXPECT_EQ(FCapture.Take(), (std::vector<std::string>{
                                 "Info Mid",
                                 "Enter Mii", "Info   inside", "Exit Mii",
                                 "Enter Tagged", "Exit Tagged  |  用时 5ms",
                                 "Enter Throws", "Exit Throws",
                             }));
}

TEST_F(TLogTest, DateTimeValuesAndThreadNames) {
  Use(ltmFile, lolDebug);
  // The whole part counts days and the fraction is the time of day, so .5 gives 12:00.
  const TDateTime value = 46371.0 + 0.5;  // 2026-12-15 12:00
  TLog::OutDateTime(lolDebug, "Start", value);
  EXPECT_EQ(FCapture.Take(), std::vector<std::string>{"Debug Start = 2026-12-15 12:00:00.000"});
  TLog::UpdateCurrentThreadName("主线程");
  // The thread's name gets a numeric suffix in brackets.
  EXPECT_TRUE(std::regex_match(LogSink::CurrentThreadName(), std::regex("主线程\\[\\d+\\]")));
}

TEST_F(TLogTest, FileModeWritesAFileNamedByTheStartTime) {
  Use(ltmFile, lolDebug);
  TLog::O(lolDebug, "into the file");
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(FDir.Path() + "/Log")) names.push_back(e.path().filename());
  ASSERT_EQ(names.size(), 1u);
  // The file name is fourteen digits followed by ".csl".
  EXPECT_TRUE(std::regex_match(names[0], std::regex(R"(\d{14}\.csl)"))) << names[0];
  EXPECT_EQ(TLog::CurrentMode(), ltmFile);
}

TEST_F(TLogTest, ViewModeCreatesNoFolder) {
  Use(ltmView, lolDebug);
  TLog::O(lolDebug, "to the viewer");
  // View mode sends lines to the sink but never creates the log folder.
  EXPECT_FALSE(fs::exists(FDir.Path() + "/Log"));
  EXPECT_EQ(FCapture.Take(), std::vector<std::string>{"Debug to the viewer"});
}

TEST(LogFolderTest, ProgramFolderOrTheStateFolderFallback) {
  TempDir dir;
  // A folder where "Log" can be created is used directly, with "Log" appended to the given folder.
  EXPECT_EQ(LogFolder(dir.Path() + "/"), dir.Path() + "/Log");
  ScopedEnv state("XDG_STATE_HOME", dir.Path() + "/state");
  // A folder nobody can create a "Log" in, as for an installed program.
  EXPECT_EQ(LogFolder("/proc/self/"), dir.Path() + "/state/kestrin/Log");
}

TEST(LogUnitTest, StartAndEndLinesFollowTheMode) {
  // Start run from the build folder leaves a Log folder beside the test
  // program: what counts is that this test adds nothing to it.
  const std::string programLog = kestrin::platform::ProgramFolder() + "Log";
  // A Log folder left by earlier runs may already exist, so the test checks that it does not
  // change, not that it is absent.
  const bool hadLog = fs::exists(programLog);
  const std::vector<std::string> logBefore = Listing(programLog);
  LogCapture capture;
  SetCommandLine({"Start"});  // no cfg.dat next to the test program, no switches
  ASSERT_FALSE(fs::exists(kestrin::platform::ProgramFolder() + "cfg.dat"));
  // With no cfg.dat and no switches the mode is ltmNull, so neither the start line nor the end
  // line reaches the capture.
  TLog::UnitInitialization();
  TLog::O(lolError, "nothing");
  TLog::UnitFinalization();
  EXPECT_TRUE(capture.Take().empty());

  // Error is the threshold, yet the reset, start and end lines still appear, while the Info line
  // is dropped.
  SetCommandLine({"Start", "-LogToMode", "View", "-LogOutLevel:Error"});
  TLog::UnitInitialization();
  TLog::O(lolInfo, "below the threshold");
  TLog::UnitFinalization();
  // Start and end lines are sent whatever the threshold.
  EXPECT_EQ(capture.Take(), (std::vector<std::string>{
                                "Reset ========================================", "Info Log 启动",
                                "Info Log 结束"}));

  // A per-user file write that goes without its lock says so in the log,
  // one warning line, at the warning level's threshold.
  TempDir dir;
  SetCommandLine({"Start", "-LogToMode", "View", "-LogOutLevel:Worn"});
  TLog::UnitInitialization();
  // Every lock attempt fails with ENOLCK, but the write still has to succeed and leave its content
  // in the file.
  kestrin::platform::IniFile::SetFlockForTesting([](int, int) {
    errno = ENOLCK;
    return -1;
  });
  EXPECT_TRUE(kestrin::platform::IniFile(dir.Path() + "/cfg.dat").WriteString("userinfo", "ShowHint", "0"));
  kestrin::platform::IniFile::SetFlockForTesting(nullptr);
  TLog::UnitFinalization();
  const std::vector<std::string> lines = capture.Take();
  // The four lines are reset, start, the warning and end, so the warning sits at index 2.
  ASSERT_EQ(lines.size(), 4u);
  // rfind from position 0 tests only for a prefix, because the text after the colon is not
  // checked.
  EXPECT_EQ(lines[2].rfind("Warning writing " + dir.Path() + "/cfg.dat without its lock: ", 0), 0u) << lines[2];
  EXPECT_EQ(kestrin::test::ReadFile(dir.Path() + "/cfg.dat"), "[userinfo]\nShowHint=0\n");
  EXPECT_EQ(fs::exists(programLog), hadLog);
  EXPECT_EQ(Listing(programLog), logBefore);
  // Leaves logging off with an empty folder, so later tests start from no output.
  uLogDetail::Apply({ltmNull, lolDebug}, "");
}

}  // namespace
