// Small shared types of the client.
#pragma once

#include <functional>

namespace kestrin::platform {

// A closure without arguments or result; "not assigned" when empty.
using TProc = std::function<void()>;

}  // namespace kestrin::platform
