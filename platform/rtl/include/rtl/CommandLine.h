// The process's command line, as the run-time library offers it: ParamStr(0)
// is the program, ParamStr(1..ParamCount()) the arguments. It is read from
// the process itself (procfs) until SetCommandLine replaces it, so code that
// runs before main (or in a test) sees real arguments.
#pragma once

#include <string>
#include <vector>

namespace kestrin::platform {

void SetCommandLine(int aArgc, const char* const* aArgv);
void SetCommandLine(std::vector<std::string> aArgs);  // aArgs[0] is the program
int ParamCount();
// The argument at aIndex; empty when out of range.
std::string ParamStr(int aIndex);
// The arguments without the program name.
std::vector<std::string> ParamArgs();

}  // namespace kestrin::platform
