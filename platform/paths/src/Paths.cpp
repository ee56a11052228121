/*
 * Finds the user's folders on Linux from the XDG variables, HOME and procfs, and creates folders
 * when asked. AppDataFolder and StateFolder both go through XdgFolder, which always returns a path
 * ending in a slash. PrivateRuntimeFolder tries up to three candidates in a fixed order and passes
 * each one to PrivateFolder. PrivateFolder creates the folder with mode 0700, or checks that an
 * existing one is a directory owned by this user and tightens its mode. Each failure adds to one
 * message, so a caller that gets an empty result learns why every candidate failed.
 */
#include "paths/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrin::platform {

namespace {

std::string WithSlash(std::string aPath) {
  if (aPath.empty() || aPath.back() != '/') aPath += '/';
  return aPath;
}

std::string HomeFolder() {
  // Uses HOME when it is set and not empty, then the password entry's home folder, then /tmp.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/tmp";
}

// An absolute $NAME, or HOME followed by aDefault.
std::string XdgFolder(const char* aName, const char* aDefault) {
  const char* value = std::getenv(aName);
  // An empty or relative value falls back to the home default; for example,
  // XDG_CONFIG_HOME=relative/ignored gives HOME/.config/.
  if (value && value[0] == '/') return WithSlash(value);
  return WithSlash(WithSlash(HomeFolder()) + aDefault);
}

// The folder aPath, made with mode 0700 when missing; accepted only when it
// is a real folder owned by us.
bool PrivateFolder(const std::string& aPath, std::string* aError) {
  // An existing entry is not an error here; it goes through the checks below instead.
  if (::mkdir(aPath.c_str(), 0700) != 0 && errno != EEXIST) {
    if (aError) *aError = aPath + ": " + std::strerror(errno);
    return false;
  }
  // O_NOFOLLOW makes the open fail on a symlink and O_DIRECTORY makes it fail on a non-directory.
  // The later checks then use this descriptor, so they look at the same object that was opened.
  int fd = ::open(aPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (aError) *aError = aPath + ": not a folder of its own (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
  // fchmod runs only when the permission bits differ from 0700, and if it fails the folder is
  // rejected.
  if (ok && (st.st_mode & 0777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok && aError) *aError = aPath + ": not owned by this user or not private";
  return ok;
}

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buf(4096);
  // readlink does not add a terminator, so the string is built from the returned length. The spare
  // byte keeps that length below the buffer size.
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "./";
  std::string path(buf.data(), static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string AppDataFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }

bool ForceDirectories(const std::string& aPath) {
  if (aPath.empty()) return false;
  std::string path = aPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat st {};
  // An existing path counts only when it is a directory. For "file/sub", stat fails with ENOTDIR,
  // the recursion then stats "file", and that is not a directory, so the result is false.
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = path.rfind('/');
  // Parents are created first, by recursion. A slash at position 0 means the parent is the root,
  // so there is nothing to create.
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash))) return false;
  // EEXIST is accepted in case the folder appeared between the stat and the mkdir.
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool IsWritableFolder(const std::string& aFolder) {
  if (!ForceDirectories(aFolder)) return false;
  // Write and search permission are both needed to create files inside the folder.
  return ::access(aFolder.c_str(), W_OK | X_OK) == 0;
}

std::string PrivateRuntimeFolder(std::string* aError) {
  std::string why;
  auto tryFolder = [&](const std::string& aFolder) {
    std::string error;
    if (PrivateFolder(aFolder, &error)) return true;
    // Failures are joined with "; " so that the final message names every place tried.
    why += (why.empty() ? "" : "; ") + error;
    return false;
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = WithSlash(runtime) + "kestrin";
    // The folder is checked without a trailing slash, but the returned path has one.
    if (tryFolder(folder)) return folder + "/";
  }
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when it is an absolute path; otherwise /tmp/ is used.
  std::string base = tmp && tmp[0] == '/' ? WithSlash(tmp) : std::string("/tmp/");
  std::string folder = base + "kestrin-" + std::to_string(::getuid());
  if (tryFolder(folder)) return folder + "/";
  // The shared temporary folder is open to other users, who can take the
  // name first; the user's own state folder is not.
  std::string own = StateFolder() + "kestrin";
  // The state folder and its parents are created as needed, but only the final run folder goes
  // through the ownership and mode checks.
  if (!ForceDirectories(own)) {
    why += "; " + own + ": cannot be made";
  } else if (tryFolder(own + "/run")) {
    return own + "/run/";
  }
  if (aError) *aError = why;
  return {};
}

}  // namespace kestrin::platform
