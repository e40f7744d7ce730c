// iomhost: a command-line host of the ASIO IO module. It loads qo_asio.iom as
// any host does and drives it through the operations of iom.h alone.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "exit_codes.h"
#include "module_library.h"
#include "report.h"

namespace iomhost {

namespace {

const char kUsage[] =
    "iomhost: a command-line host of the ASIO IO module (qo_asio.iom)\n"
    "\n"
    "Usage: iomhost [--module PATH] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  devices [--json]                          rescan and list the input and output devices\n"
    "  record [--channel N] --seconds S OUT.wav  record an input channel into a 16-bit mono 44,100 Hz WAV\n"
    "  play [--channel N] [--repeat K] FILE      play a sound file on an output channel\n"
    "  loopback [--channel N] [FILE]             play FILE or a sweep tone on output N while recording\n"
    "                                            input N; tell whether, and at what delay, it came back\n"
    "\n"
    "Options of every command:\n"
    "  --module PATH  the module to load (default: qo_asio.iom beside iomhost)\n"
    "  --help         this text; after a command, that command's help\n"
    "\n"
    "Channels are ASIO channel numbers, counted from 0, as `iomhost devices` lists\n"
    "them. A run always opens the first listed device of its direction.\n"
    "\n"
    "Exit codes: 0 success; 1 the run did not do its job (no samples, no match, a\n"
    "play that did not end); 2 bad command line; 3 module missing, not loadable or\n"
    "refusing this host; 4 no device, or channel out of range; 5 a file that cannot\n"
    "be decoded or written; 130 stopped by Ctrl-C.\n";

std::vector<const Command*> Commands() {
  return {&DevicesCommand(), &RecordCommand(), &PlayCommand(), &LoopbackCommand()};
}

const Command* FindCommand(const std::string& name) {
  for (const Command* command : Commands())
    if (name == command->name) return command;
  return nullptr;
}

// The command is the first argument that is neither an option nor the value
// of --module, so that --module may come before or after it.
size_t CommandPosition(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--module") {
      ++i;
      continue;
    }
    if (!args[i].empty() && args[i][0] != '-') return i;
  }
  return args.size();
}

int Main(std::vector<std::string> args) {
  size_t position = CommandPosition(args);
  if (position == args.size()) {
    for (const std::string& arg : args) {
      if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return kExitOk;
      }
    }
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::string name = args[position];
  args.erase(args.begin() + static_cast<long>(position));
  if (name == "help") {
    const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
    std::fputs(command != nullptr ? command->help : kUsage, stdout);
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr)
    return Fail(kExitUsage, "unknown command " + Quoted(name) +
                                "; the commands are devices, record, play and loopback (see iomhost --help)");

  std::vector<OptionRule> options = command->options;
  options.push_back({"--module", true});
  options.push_back({"--help", false});
  CommandLine line;
  std::string error;
  if (!line.Parse(args, options, &error))
    return Fail(kExitUsage, error + " (see iomhost " + name + " --help)");
  if (line.Has("--help")) {
    std::fputs(command->help, stdout);
    return kExitOk;
  }
  std::string modulePath = line.Has("--module") ? line.Value("--module") : DefaultModulePath();
  if (modulePath.empty()) return Fail(kExitUsage, "--module needs the path of the module");
  return command->run(line, modulePath);
}

} // namespace

} // namespace iomhost

int main(int argc, char** argv) {
  // Unbuffered, so progress and results reach a pipe in order with errors.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  return iomhost::Main(std::vector<std::string>(argv + 1, argv + argc));
}
