// What the tool runner needs of the platform: start a program with its
// output in files, see whether it ended, stop it.
#ifndef TESTS_TOOLS_TOOL_PROCESS_H
#define TESTS_TOOLS_TOOL_PROCESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace tool_test {

// Starts `program` with `args` and the test's environment plus `environment`;
// stdin comes from `inPath` (empty: nothing), stdout and stderr go to the two
// files. False when it cannot be started.
bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const Environment& environment, const std::string& inPath,
                  const std::string& outPath, const std::string& errPath, intptr_t* process);
// True, with the exit code, once the process has ended; the handle is then released.
bool ProcessEnded(intptr_t process, int* exitCode);
// Ends the process at once and releases the handle.
void KillProcess(intptr_t process);
// Ctrl-C; false where it cannot be sent.
bool InterruptProcess(intptr_t process);
// SIGTERM; false where there is none.
bool TerminateProcessGently(intptr_t process);

} // namespace tool_test

#endif
