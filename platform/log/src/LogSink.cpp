// One mutex guards the destinations; a line is built before the lock is
// taken and written with one write() per destination, so lines from
// different threads never interleave.
#include "log/LogSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <vector>

namespace kestrin::platform {

namespace {

// Empty until SetCurrentThreadName runs on this thread; CurrentThreadName then falls back to
// "[<kernel thread id>]".
thread_local std::string tThreadName;
// Open Enter brackets on this thread; Write indents each line by two spaces per level.
thread_local int tDepth = 0;

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// write() may take fewer bytes than asked, so it loops until all are written. It retries on EINTR
// and returns false on any other error, possibly after part of the line went out.
bool WriteAll(int aFd, const std::string& aData) {
  const char* p = aData.data();
  std::size_t left = aData.size();
  while (left > 0) {
    ssize_t n = ::write(aFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string Escape(std::string_view aText) {
  std::string out;
  out.reserve(aText.size());
  for (char c : aText) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// aLine (ending in a line break) cut to at most aMax bytes, the text ending
// on a character boundary and followed by a note of the line's length.
std::string CutLine(std::string aLine, std::size_t aMax) {
  if (aLine.size() <= aMax) return aLine;
  // The count leaves out the trailing line break. Example: a 30000-byte line with aMax 10240 gets
  // the 25-byte note "... (29999 bytes in all)\n", so cut starts at 10215 and the result is
  // exactly 10240 bytes.
  std::string note = "... (" + std::to_string(aLine.size() - 1) + " bytes in all)\n";
  // The loop below steps back over UTF-8 continuation bytes (10xxxxxx), so the kept text never
  // ends inside a multi-byte character.
  std::size_t cut = aMax > note.size() ? aMax - note.size() : 0;
  while (cut > 0 && (static_cast<unsigned char>(aLine[cut]) & 0xC0) == 0x80) --cut;
  aLine.resize(cut);
  aLine += note;
  if (aLine.size() > aMax) aLine.resize(aMax);  // a limit smaller than the note
  return aLine;
}

bool IsLogFileName(const std::string& aName) {
  // The name must be longer than four characters, so a file named only ".csl" is never counted.
  return aName.size() > 4 && aName.compare(aName.size() - 4, 4, ".csl") == 0;
}

// Removes the oldest log files of aFolder, never aKeep, until the rest take
// at most aMaxBytes.
void PruneFolder(const std::string& aFolder, std::uint64_t aMaxBytes, const std::string& aKeep) {
  namespace fs = std::filesystem;
  struct Entry {
    fs::file_time_type time;
    std::string path;
    std::uint64_t size;
  };
  std::vector<Entry> files;
  std::uint64_t total = 0;
  std::error_code ec;
  // A directory error ends the scan. Entries whose type, size or time cannot be read are skipped
  // and do not count toward total.
  for (fs::directory_iterator it(aFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e) || !IsLogFileName(it->path().filename().string())) continue;
    std::uint64_t size = it->file_size(e);
    if (e) continue;
    fs::file_time_type time = it->last_write_time(e);
    if (e) continue;
    files.push_back({time, it->path().string(), size});
    total += size;
  }
  // Oldest write time first; ties are ordered by path so the removal order is deterministic.
  std::sort(files.begin(), files.end(),
            [](const Entry& a, const Entry& b) { return a.time != b.time ? a.time < b.time : a.path < b.path; });
  for (const Entry& f : files) {
    if (total <= aMaxBytes) break;
    if (fs::equivalent(f.path, aKeep, ec)) continue;
    // A file that cannot be unlinked stays in total, so the loop can end with the folder still
    // above the bound.
    if (::unlink(f.path.c_str()) == 0) total -= f.size;
  }
}

}  // namespace

std::string_view LogTypeName(LogType aType) {
  switch (aType) {
    case LogType::Info: return "Info";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Debug: return "Debug";
    case LogType::EnterMethod: return "Enter";
    case LogType::ExitMethod: return "Exit";
    case LogType::Separator: return "Separator";
    case LogType::ResetSeparator: return "Reset";
  }
  // Reached for values cast into LogType that match no enumerator.
  return "Message";
}

struct LogSink::State {
  mutable std::mutex Mutex;
  bool Enabled = false;
  LogFileOptions File;
  int FileFd = -1;
  std::string FilePath;
  std::uint64_t FileSize = 0;
  bool ViewerActive = false;
  int ViewerFd = 2;
  std::function<void(const std::string&)> Capture;

  void CloseFile() {
    if (FileFd >= 0) ::close(FileFd);
    FileFd = -1;
    FilePath.clear();
    FileSize = 0;
  }

  // The current file is closed first. If no candidate opens, FileFd stays -1 and Write writes
  // nothing to the file until another file opens.
  bool OpenFile(const std::string& aName) {
    CloseFile();
    std::string path = File.Folder;
    if (!path.empty() && path.back() != '/') path += '/';
    // A file of the same name (a restart within the same second) is not
    // overwritten: the new one gets a counter.
    std::string base = aName, ext;
    // Only the last dot splits the name: "app.csl" gives "app-1.csl", "app-2.csl". A name without
    // a dot gets "-1", "-2" appended.
    if (auto dot = aName.rfind('.'); dot != std::string::npos) {
      base = aName.substr(0, dot);
      ext = aName.substr(dot);
    }
    for (int n = 0; n < 1000; ++n) {
      std::string candidate = path + (n == 0 ? aName : base + "-" + std::to_string(n) + ext);
      // O_EXCL makes open fail with EEXIST on an existing file instead of reusing it. Any other
      // error stops the search at once.
      int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
      if (fd >= 0) {
        FileFd = fd;
        FilePath = candidate;
        FileSize = 0;
        // Pruning runs after the new file exists, so it is passed as the file to keep. An empty
        // folder means the working directory.
        if (File.MaxFolderKB > 0) PruneFolder(path.empty() ? "." : path, File.MaxFolderKB * 1024, FilePath);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }
};

LogSink& LogSink::Default() {
  static LogSink* sink = new LogSink();  // never destroyed: threads may log during exit
  return *sink;
}

LogSink::LogSink() : FState(std::make_unique<State>()) {}

LogSink::~LogSink() {
  std::lock_guard lock(FState->Mutex);
  FState->CloseFile();
}

void LogSink::SetEnabled(bool aEnabled) {
  std::lock_guard lock(FState->Mutex);
  FState->Enabled = aEnabled;
}

bool LogSink::Enabled() const {
  std::lock_guard lock(FState->Mutex);
  return FState->Enabled;
}

void LogSink::ClearDestinations() {
  std::lock_guard lock(FState->Mutex);
  FState->CloseFile();
  FState->File = LogFileOptions{};
  FState->ViewerActive = false;
}

void LogSink::SetFileDestination(const LogFileOptions& aOptions) {
  std::lock_guard lock(FState->Mutex);
  FState->CloseFile();
  FState->File = aOptions;
  // With Active false the options are stored but no file is opened, and Write skips file output.
  if (aOptions.Active) FState->OpenFile(aOptions.FileName);
}

void LogSink::SetViewerActive(bool aActive, int aFd) {
  std::lock_guard lock(FState->Mutex);
  FState->ViewerActive = aActive;
  FState->ViewerFd = aFd;
}

std::string LogSink::CurrentFilePath() const {
  std::lock_guard lock(FState->Mutex);
  return FState->FilePath;
}

void LogSink::SetCurrentThreadName(std::string aName) { tThreadName = std::move(aName); }

std::string LogSink::CurrentThreadName() {
  return tThreadName.empty() ? "[" + std::to_string(ThreadId()) + "]" : tThreadName;
}

void LogSink::SetCaptureForTesting(std::function<void(const std::string&)> aCapture) {
  std::lock_guard lock(FState->Mutex);
  FState->Capture = std::move(aCapture);
}

void LogSink::Write(LogType aType, std::string_view aText) {
  // This unlocked-path check avoids formatting lines for a disabled sink. It is repeated under the
  // lock below because SetEnabled may run in between.
  if (!Enabled()) return;
  std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Now());
  line += '\t';
  line += CurrentThreadName();
  line += '\t';
  line += LogTypeName(aType);
  line += '\t';
  line.append(static_cast<std::size_t>(tDepth) * 2, ' ');
  line += Escape(aText);
  line += '\n';

  std::lock_guard lock(FState->Mutex);
  if (!FState->Enabled) return;
  State& s = *FState;
  if (s.File.Active) {
    const std::uint64_t limit = s.File.MaxSizeKB * 1024;
    // Cutting comes before the rotation check, so one line never exceeds the limit and always fits
    // an empty file.
    if (limit > 0 && line.size() > limit) line = CutLine(std::move(line), static_cast<std::size_t>(limit));
    if (s.FileFd >= 0 && limit > 0 && s.FileSize > 0 && s.FileSize + line.size() > limit) {
      // Continue in a new file named by the current time.
      s.OpenFile(FormatDateTime("yyyymmddhhnnss", Now()) + ".csl");
    }
    // FileSize grows only after a complete write, so a failed write is not counted toward
    // rotation.
    if (s.FileFd >= 0 && WriteAll(s.FileFd, line)) s.FileSize += line.size();
  }
  if (s.ViewerActive) WriteAll(s.ViewerFd, line);
  // The capture runs while the mutex is held, so it must not call back into this sink.
  if (s.Capture) s.Capture(line);
}

void LogSink::Send(LogType aType, std::string_view aText) { Write(aType, aText); }

void LogSink::SendNameValue(LogType aType, std::string_view aName, std::string_view aValue) {
  std::string text(aName);
  text += " = ";
  text += aValue;
  Write(aType, text);
}

void LogSink::SendDateTime(LogType aType, std::string_view aName, TDateTime aValue) {
  SendNameValue(aType, aName, FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", aValue));
}

void LogSink::EnterMethod(std::string_view aName) {
  Write(LogType::EnterMethod, aName);
  // Depth rises after the Enter line, so that line stays at the outer indent.
  ++tDepth;
}

void LogSink::ExitMethod(std::string_view aName) {
  // Depth drops before the Exit line, so it lines up with its Enter. An unmatched Exit never
  // drives the depth below zero.
  if (tDepth > 0) --tDepth;
  Write(LogType::ExitMethod, aName);
}

void LogSink::AddSeparator() { Write(LogType::Separator, "----------------------------------------"); }

void LogSink::AddResetSeparator() {
  // Clears any brackets left open on this thread before writing, so this line and later ones start
  // unindented.
  tDepth = 0;
  Write(LogType::ResetSeparator, "========================================");
}

}  // namespace kestrin::platform
