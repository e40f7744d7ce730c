#include "terminal/report.h"

#include "system/console.h"
#include "terminal/exit_codes.h"

namespace iomhost {

namespace {

bool quiet = false;

} // namespace

int Fail(int exitCode, const std::string& message) {
  WriteStandardErrorText("iomhost: error: " + message + "\n");
  return exitCode;
}

int UsageError(const std::string& command, const std::string& message) {
  return Fail(kExitUsage,
              message + " (see iomhost " + (command.empty() ? "" : command + " ") + "--help)");
}

void Warn(const std::string& message) {
  WriteStandardErrorText("iomhost: warning: " + message + "\n");
}

void Say(const std::string& line) {
  if (!quiet) WriteStandardErrorText(line + "\n");
}

void SetQuiet(bool value) { quiet = value; }

bool Quiet() { return quiet; }

std::string Count(unsigned long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

} // namespace iomhost
