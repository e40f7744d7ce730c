// Messages to the user, all on standard error, which carries nothing else
// but progress: errors, each a whole sentence after "iomhost: error: " with
// the exit code that goes with it; warnings; and status lines, which
// -q/--quiet silences. Main thread only.
#ifndef IOMHOST_TERMINAL_REPORT_H
#define IOMHOST_TERMINAL_REPORT_H

#include <string>

#include "system/quoted_text.h"

namespace iomhost {

// Prints the message and returns `exitCode`, for `return Fail(...)`.
int Fail(int exitCode, const std::string& message);
// A bad command line: the message, the hint to `iomhost COMMAND --help`
// (`command` empty: `iomhost --help`), and the usage exit code.
int UsageError(const std::string& command, const std::string& message);
// A warning that does not end the command.
void Warn(const std::string& message);
// A line of what the command is doing or has done, unless quiet.
void Say(const std::string& line);
void SetQuiet(bool quiet);
bool Quiet();

// "1 sample", "2 samples".
std::string Count(unsigned long long count, const char* noun);

} // namespace iomhost

#endif
