// The four commands of iomhost. Each one runs on the main thread from start
// to end and returns the process's exit code.
#ifndef IOMHOST_COMMANDS_COMMANDS_H
#define IOMHOST_COMMANDS_COMMANDS_H

#include <string>
#include <vector>

#include "commands/command_line.h"
#include "session/module_location.h"

namespace iomhost {

struct Command {
  const char* name;
  const char* help;                // the text of `iomhost NAME --help`
  std::vector<OptionRule> options; // besides the global options
  int (*run)(const CommandLine& line, const ModuleLocation& module);
};

const Command& DevicesCommand();
const Command& RecordCommand();
const Command& PlayCommand();
const Command& LoopbackCommand();

// The capture rate of every capture stream, and the rate loopback compares at.
constexpr int kCaptureRate = 44100;

// --channel N, 0 when absent. Prints a clear error and returns kExitUsage for
// a value that is not a channel number.
int ReadChannel(const std::string& command, const CommandLine& line, long* channel);
// The ports of --connect PORT[,PORT...], in order; empty without it. Prints
// a clear error and returns kExitUsage for an empty name.
int ReadPorts(const std::string& command, const CommandLine& line, std::vector<std::string>* ports);
// The 8-bit path that the module is given for the file at `path`
// (file_system.h), within the module's length limit; else prints why and
// returns kExitFile.
int SourcePathForModule(const std::string& path, std::string* modulePath);

} // namespace iomhost

#endif
