// Where the client keeps things on Linux.
#pragma once

#include <string>

namespace kestrin::platform {

// The folder of the running executable (from procfs), with a trailing "/".
std::string ProgramFolder();

// The user's application-data folder: $XDG_CONFIG_HOME, or ~/.config; with a
// trailing "/". Not created here.
std::string AppDataFolder();

// The user's state folder: $XDG_STATE_HOME, or ~/.local/state; with a
// trailing "/". Not created here.
std::string StateFolder();

// Creates aPath and its missing parents (mode 0700 for new folders).
// True when the folder exists afterwards.
bool ForceDirectories(const std::string& aPath);

// True when aFolder exists (or can be made) and a file can be created in it.
bool IsWritableFolder(const std::string& aFolder);

// The private per-user runtime folder for lock files and window endpoints,
// with a trailing "/", the first of these that can be had:
// "$XDG_RUNTIME_DIR/kestrin" (when $XDG_RUNTIME_DIR is set),
// "<temporary folder>/kestrin-<uid>", "<state folder>kestrin/run". A folder
// is created with mode 0700; an existing one is accepted only when it is a
// real folder (not a link) owned by this user, and its mode is then
// tightened to 0700. Empty (with *aError saying why for each) when none can
// be had.
std::string PrivateRuntimeFolder(std::string* aError = nullptr);

}  // namespace kestrin::platform
