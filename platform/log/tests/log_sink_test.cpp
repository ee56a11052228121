/*
 * Exercises LogSink end to end through real files in a temporary folder for each test. Each test
 * sets up a sink with SetFileDestination, and in one case SetViewerActive, then turns it on with
 * SetEnabled and sends messages. It then reads back what reached the disk or a pipe. ReadLines and
 * Fields split that output into lines, and each line into the four tab-separated fields that the
 * assertions check: time, thread, type and text. The fixture's File helper points the options at
 * the fixture's folder with a fixed file name, so each test can predict the path of the first
 * file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "log/LogSink.h"
#include "kestrin_test.h"

using kestrin::platform::LogFileOptions;
using kestrin::platform::LogSink;
using kestrin::platform::LogType;
namespace fs = std::filesystem;

namespace {

// Returns each line without its newline. A file that does not exist gives an empty vector, because
// the stream fails on the first getline; the disabled-sink test relies on this.
std::vector<std::string> ReadLines(const fs::path& aPath) {
  std::ifstream in(aPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The fields of one line: time, thread, type, text.
std::vector<std::string> Fields(const std::string& aLine) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Splits at no more than three tabs, so a tab inside the text stays in the last field. For
  // example, "t\tth\tInfo\ta\tb" gives {"t","th","Info","a\tb"}.
  for (int i = 0; i < 3; ++i) {
    auto tab = aLine.find('\t', start);
    if (tab == std::string::npos) break;
    out.push_back(aLine.substr(start, tab - start));
    start = tab + 1;
  }
  // The rest of the line after the last split tab is always added, so a line with no tabs gives
  // one field and fails the four-field assertions.
  out.push_back(aLine.substr(start));
  return out;
}

class LogSinkTest : public ::testing::Test {
 protected:
  // aKB is the size limit for each file. The default of 10240 means the ordinary tests never
  // change files; the rollover tests pass 1.
  LogFileOptions File(std::uint64_t aKB = 10240) {
    LogFileOptions o;
    o.Folder = FDir;
    o.FileName = "20261215194305.csl";
    o.MaxSizeKB = aKB;
    o.Active = true;
    return o;
  }
  // Declared before FDir so that it is built first; members are built in declaration order, and
  // FDir reads FTemp.
  kestrin::test::TempDir FTemp{"log_sink_test"};
  std::string FDir = FTemp.str();
};

// Six messages plus two separator lines make eight lines. The expected table pins three
// transformations: a name and value are joined with " = ", a newline is written as a backslash and
// an n so the message stays on one line, and a message between EnterMethod and ExitMethod is
// indented by two spaces.
TEST_F(LogSinkTest, WritesOneLinePerMessageWithTimeThreadTypeAndText) {
  LogSink sink;
  sink.SetFileDestination(File());
  sink.SetEnabled(true);
  LogSink::SetCurrentThreadName("主线程[7]");
  sink.Send(LogType::Info, "Log 启动");
  sink.SendNameValue(LogType::Debug, "name", "value");
  sink.Send(LogType::Error, "two\nlines");
  sink.EnterMethod("Outer");
  sink.Send(LogType::Warning, "inside");
  sink.ExitMethod("Outer  |  tag");
  sink.AddSeparator();
  sink.AddResetSeparator();
  // Clears the thread name set above so that it does not carry into later code run on this thread.
  LogSink::SetCurrentThreadName("");

  auto lines = ReadLines(fs::path(FDir) / "20261215194305.csl");
  ASSERT_EQ(lines.size(), 8u);
  // Date, time and milliseconds, for example 2026-12-15 19:43:05.123.
  const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Info", "Log 启动"}, {"Debug", "name = value"}, {"Error", "two\\nlines"},
      {"Enter", "Outer"},   {"Warning", "  inside"},   {"Exit", "Outer  |  tag"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    auto f = Fields(lines[i]);
    ASSERT_EQ(f.size(), 4u) << lines[i];
    EXPECT_TRUE(std::regex_match(f[0], time)) << f[0];
    EXPECT_EQ(f[1], "主线程[7]");
    EXPECT_EQ(f[2], expected[i].first);
    EXPECT_EQ(f[3], expected[i].second);
  }
  // Only the type field of the two separator lines is checked; their text is not pinned.
  EXPECT_EQ(Fields(lines[6])[2], "Separator");
  EXPECT_EQ(Fields(lines[7])[2], "Reset");
}

// A sink starts disabled, so the first Send is dropped even though a destination is set. After
// ClearDestinations, enabling the sink still writes nothing, and no current file path is reported.
TEST_F(LogSinkTest, DisabledSinkAndInactiveDestinationsWriteNothing) {
  LogSink sink;
  sink.SetFileDestination(File());
  sink.Send(LogType::Info, "dropped: not enabled");
  sink.SetEnabled(true);
  sink.ClearDestinations();
  sink.Send(LogType::Info, "dropped: no destination");
  EXPECT_TRUE(ReadLines(fs::path(FDir) / "20261215194305.csl").empty());
  EXPECT_EQ(sink.CurrentFilePath(), "");
}

// Each line holds at least 200 text bytes, 23 time bytes, 4 type bytes, 3 tabs and a newline,
// which is 231 bytes. At most four such lines fit in 1024 bytes, so twelve messages need at least
// three files.
TEST_F(LogSinkTest, FullFileContinuesInANewFileNamedByTheCurrentTime) {
  LogSink sink;
  sink.SetFileDestination(File(1));  // 1 KB
  sink.SetEnabled(true);
  const std::string text(200, 'x');
  for (int i = 0; i < 12; ++i) sink.Send(LogType::Info, text);

  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(FDir)) files.push_back(e.path());
  ASSERT_GE(files.size(), 3u);
  std::size_t total = 0;
  // A new file is named by a 14-digit time stamp, with a "-N" suffix when that name is already
  // taken.
  const std::regex name(R"(\d{14}(-\d+)?\.csl)");
  for (auto& f : files) {
    EXPECT_TRUE(std::regex_match(f.filename().string(), name)) << f;
    EXPECT_LE(fs::file_size(f), 1024u) << f;
    total += ReadLines(f).size();
  }
  EXPECT_EQ(total, 12u);  // nothing lost at a file change
}

// A 3000-byte text plus a three-byte tail cannot fit in a 1 KB file. The sink cuts the line and
// appends a note that ends in " bytes in all)", and every file still stays within 1024 bytes.
TEST_F(LogSinkTest, ALineLongerThanTheLimitIsCutToFitTheFile) {
  // A 3 KB line into 1 KB files used to make a file of 3 KB.
  LogSink sink;
  sink.SetFileDestination(File(1));
  sink.SetEnabled(true);
  sink.Send(LogType::Info, "before");
  const std::string text = std::string(3000, 'y') + "\xE4\xBD\xA0";
  sink.Send(LogType::Info, text);
  sink.Send(LogType::Info, "after");

  std::vector<std::string> all;
  for (auto& e : fs::directory_iterator(FDir)) {
    EXPECT_LE(fs::file_size(e.path()), 1024u) << e.path();
    for (const std::string& line : ReadLines(e.path())) all.push_back(Fields(line).back());
  }
  ASSERT_EQ(all.size(), 3u);
  // Sorting puts "after", then "before", then the long 'y' line, because 'a' < 'b' < 'y'. This way
  // the checks do not depend on which file each line went to.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all[0], "after");
  EXPECT_EQ(all[1], "before");
  EXPECT_EQ(all[2].substr(0, 100), std::string(100, 'y'));
  EXPECT_NE(all[2].find(" bytes in all)"), std::string::npos) << all[2];
}

TEST_F(LogSinkTest, TheFolderIsKeptWithinItsBoundOldestFirst) {
  // Old log files used to stay forever.
  auto make = [this](const std::string& aName, std::size_t aBytes, int aAgeHours) {
    fs::path p = fs::path(FDir) / aName;
    std::ofstream(p) << std::string(aBytes, 'o');
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(aAgeHours));
  };
  make("20200101000000.csl", 4096, 30);  // oldest
  make("20200102000000.csl", 4096, 20);
  make("20200103000000.csl", 4096, 10);  // newest of the old ones
  make("notes.txt", 20000, 40);          // not a log file: never touched
  // The three 4096-byte logs total 12 KB, which is over the 9 KB bound. Setting the destination
  // removes the oldest, leaving 8 KB. The older and larger notes.txt is left alone because it is
  // not a log file.
  LogFileOptions options = File(1);
  options.MaxFolderKB = 9;
  LogSink sink;
  sink.SetFileDestination(options);
  EXPECT_FALSE(fs::exists(fs::path(FDir) / "20200101000000.csl"));
  EXPECT_TRUE(fs::exists(fs::path(FDir) / "20200102000000.csl"));
  EXPECT_TRUE(fs::exists(fs::path(FDir) / "20200103000000.csl"));
  EXPECT_TRUE(fs::exists(fs::path(FDir) / "notes.txt"));

  // Writing on through many file changes keeps the bound.
  sink.SetEnabled(true);
  // These 200 lines of more than 200 bytes each pass through many file changes. The assertions
  // expect the folder to stay pruned throughout, so the last old log is gone by the end.
  for (int i = 0; i < 200; ++i) sink.Send(LogType::Info, std::string(200, 'x'));
  std::uintmax_t total = 0;
  for (auto& e : fs::directory_iterator(FDir))
    if (e.path().extension() == ".csl") total += fs::file_size(e.path());
  EXPECT_LE(total, 9u * 1024 + 1024);  // the bound, plus the file being written
  EXPECT_FALSE(fs::exists(fs::path(FDir) / "20200103000000.csl"));
  EXPECT_TRUE(fs::exists(sink.CurrentFilePath()));
  EXPECT_TRUE(fs::exists(fs::path(FDir) / "notes.txt"));
}

// Eight threads write 500 lines each, under the names worker0 to worker7. A line is whole when it
// has four fields and its text starts with 50+t copies of its thread's letter; for example,
// worker3 writes 53 'd' characters followed by the index.
TEST_F(LogSinkTest, LinesFromManyThreadsStayWhole) {
  LogSink sink;
  sink.SetFileDestination(File());
  sink.SetEnabled(true);
  constexpr int kThreads = 8, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&sink, t] {
      LogSink::SetCurrentThreadName("worker" + std::to_string(t));
      for (int i = 0; i < kLines; ++i)
        sink.Send(LogType::Debug, std::string(50 + t, char('a' + t)) + std::to_string(i));
    });
  }
  for (auto& th : threads) th.join();
  auto lines = ReadLines(fs::path(FDir) / "20261215194305.csl");
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  for (const auto& line : lines) {
    auto f = Fields(line);
    ASSERT_EQ(f.size(), 4u) << line;
    // Takes the thread index from the last character of the name, which works because there are
    // fewer than ten threads.
    const int t = f[1].back() - '0';
    EXPECT_EQ(f[3].substr(0, 50 + t), std::string(50 + t, char('a' + t))) << line;
  }
}

TEST_F(LogSinkTest, ViewerWritesToItsDescriptorAndRestartDoesNotOverwrite) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  LogSink sink;
  sink.SetViewerActive(true, fds[1]);
  sink.SetEnabled(true);
  sink.Send(LogType::Info, "to viewer");
  char buf[256] = {};
  ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  // The viewer receives the same tab-separated line as the file does, ending in a newline.
  EXPECT_NE(std::string(buf).find("\tInfo\tto viewer\n"), std::string::npos);
  ::close(fds[0]);
  ::close(fds[1]);

  // A file with the configured name already exists, so the second sink must write "-1" into the
  // new name and leave the earlier content as it was.
  std::ofstream(fs::path(FDir) / "20261215194305.csl") << "earlier run\n";
  LogSink second;
  second.SetFileDestination(File());
  second.SetEnabled(true);
  second.Send(LogType::Info, "new run");
  EXPECT_EQ(fs::path(second.CurrentFilePath()).filename(), "20261215194305-1.csl");
  EXPECT_EQ(ReadLines(fs::path(FDir) / "20261215194305.csl"), std::vector<std::string>{"earlier run"});
}

}  // namespace
