// The four commands of iomhost. Each one runs on the main thread from start
// to end and returns the process's exit code.
#ifndef IOMHOST_COMMANDS_H
#define IOMHOST_COMMANDS_H

#include <string>
#include <vector>

#include "command_line.h"

namespace iomhost {

struct Command {
  const char* name;
  const char* help;                // the text of `iomhost NAME --help`
  std::vector<OptionRule> options; // besides --module and --help
  int (*run)(const CommandLine& line, const std::string& modulePath);
};

const Command& DevicesCommand();
const Command& RecordCommand();
const Command& PlayCommand();
const Command& LoopbackCommand();

// The capture rate of every capture stream, and the rate loopback compares at.
constexpr int kCaptureRate = 44100;

// --channel N, 0 when absent. Prints a clear error and returns kExitUsage for
// a value that is not a channel number.
int ReadChannel(const CommandLine& line, long* channel);
// Prints a clear error and returns kExitFile for a path the module cannot take.
int RequireSourcePath(const std::string& path);

} // namespace iomhost

#endif
