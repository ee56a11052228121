// Starting the sibling programs and opening documents, in place of the
// shell's "open" verb. Programs get an argument vector and no shell ever
// parses a command line; the result is not examined by callers: a program
// that is missing or not executable is silently not started.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Starts aProgram (a full path) detached with aArgs. False, and nothing
// started, when aProgram is not an executable regular file or cannot be
// started.
bool StartProgram(const std::string& aProgram, const std::vector<std::string>& aArgs = {});

// Hands aDocument to the desktop's opener (xdg-open) as its one argument.
// False when the document does not exist or no opener can be started.
bool OpenDocument(const std::string& aDocument);

}  // namespace shell
