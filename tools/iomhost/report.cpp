/*
 * Writes errors and warnings to standard error, flushing standard output first so that earlier
 * output comes before the message when both share a terminal.
 */
#include "report.h"

#include <cstdio>

namespace iomhost {

int Fail(int exitCode, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "iomhost: error: %s\n", message.c_str());
  return exitCode;
}

void Warn(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "iomhost: warning: %s\n", message.c_str());
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace iomhost
