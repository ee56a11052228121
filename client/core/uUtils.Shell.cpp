/*
 * Starts programs and opens documents as detached processes through QProcess, passing arguments as
 * a list so no shell parses them. StartProgram checks that the path is an executable regular file,
 * then logs the outcome at debug level. OpenDocument hands an existing path to xdg-open.
 */
#include "uUtils.Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>

#include "uLog.h"

namespace shell {
namespace {

bool IsExecutableFile(const std::string& aPath) {
  struct stat st {};
  return ::stat(aPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(aPath.c_str(), X_OK) == 0;
}

bool Start(const QString& aProgram, const QStringList& aArgs) {
  QProcess process;
  process.setProgram(aProgram);
  process.setArguments(aArgs);
  // The child reads from the null device instead of inheriting this process's standard input.
  process.setStandardInputFile(QProcess::nullDevice());
  return process.startDetached();
}

}  // namespace

bool StartProgram(const std::string& aProgram, const std::vector<std::string>& aArgs) {
  if (!IsExecutableFile(aProgram)) {
    TLog::O(lolDebug, "程序不存在，不启动: %s", {aProgram});
    return false;
  }
  QStringList args;
  for (const auto& a : aArgs) args << QString::fromStdString(a);
  const bool started = Start(QString::fromStdString(aProgram), args);
  TLog::O(lolDebug, "启动程序 %s: %s", {aProgram, started ? "成功" : "失败"});
  return started;
}

bool OpenDocument(const std::string& aDocument) {
  struct stat st {};
  if (aDocument.empty() || ::stat(aDocument.c_str(), &st) != 0) return false;
  // "--" is not understood by xdg-open; a leading "-" is made harmless by
  // the absolute path the file dialog returns.
  std::string path = aDocument;
  // For example "-x.pdf" becomes "./-x.pdf", which xdg-open cannot take for an option.
  if (path.front() == '-') path = "./" + path;
  return Start(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
}

}  // namespace shell
