// Messages to the user: errors on stderr, each a whole sentence after
// "iomhost: error: ", and the exit code that goes with them.
#ifndef IOMHOST_REPORT_H
#define IOMHOST_REPORT_H

#include <string>

namespace iomhost {

// Main thread. Prints the message and returns `exitCode`, for `return Fail(...)`.
int Fail(int exitCode, const std::string& message);
// Main thread. A warning that does not end the command.
void Warn(const std::string& message);
// "\"Virtual Card\"": names the user should see as one piece.
std::string Quoted(const std::string& text);

} // namespace iomhost

#endif
