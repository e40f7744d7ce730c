// iomhost: a command-line host of the ASIO IO module. It loads qo_asio.iom as
// any host does and drives it through the operations of iom.h alone.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/usage_text.h"
#include "commands/version_report.h"
#include "session/module_location.h"
#include "system/console.h"
#include "system/file_system.h"
#include "system/standard_streams.h"
#include "terminal/exit_codes.h"
#include "terminal/progress.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

std::vector<const Command*> Commands() {
  return {&DevicesCommand(), &RecordCommand(), &PlayCommand(), &LoopbackCommand()};
}

const Command* FindCommand(const std::string& name) {
  for (const Command* command : Commands())
    if (name == command->name) return command;
  return nullptr;
}

// The command is the first argument that is neither an option nor the value
// of --module or --card, so that the global options may come before or after it.
size_t CommandPosition(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--") return i + 1 < args.size() ? i + 1 : args.size();
    if (args[i] == "--module" || args[i] == "--card") {
      ++i;
      continue;
    }
    if (!args[i].empty() && args[i][0] != '-') return i;
  }
  return args.size();
}

std::vector<OptionRule> GlobalOptions() {
  return {{"--module", OptionValue::kRequired}, {"--card", OptionValue::kRequired},
          {"--quiet", OptionValue::kNone},      {"--progress", OptionValue::kNone},
          {"--help", OptionValue::kNone},       {"--version", OptionValue::kNone}};
}

int FindModule(const CommandLine& line, ModuleLocation* module) {
  const bool given = line.Has("--module");
  const int code = LocateModule(given ? line.Value("--module") : std::string(), given, module);
  if (!line.Has("--card")) return code;
  if (line.Value("--card").empty())
    return UsageError("", "--card takes virtual, jack or the path of an ASIO library");
  module->card = line.Value("--card");
  return code;
}

// `iomhost [global options]` without a command.
int RunWithoutCommand(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  if (!line.Parse(args, GlobalOptions(), &error)) return UsageError("", error);
  if (line.Has("--version")) {
    ModuleLocation module;
    return ReportVersion(FindModule(line, &module) == kExitOk ? &module : nullptr);
  }
  if (line.Has("--help")) {
    WriteStandardOutputText(UsageText());
    return kExitOk;
  }
  if (args.empty()) {
    WriteStandardErrorText(UsageText());
    return kExitUsage;
  }
  return UsageError("", "no command given; the commands are devices, record, play and loopback");
}

int Main(std::vector<std::string> args) {
  size_t position = CommandPosition(args);
  if (position == args.size()) return RunWithoutCommand(args);
  std::string name = args[position];
  args.erase(args.begin() + static_cast<long>(position));
  if (name == "help") {
    if (args.size() > 1) return UsageError("", "help takes at most one command");
    const Command* command = args.empty() ? nullptr : FindCommand(args[0]);
    if (!args.empty() && command == nullptr)
      return UsageError("", "no help for " + Quoted(args[0]) +
                                ": the commands are devices, record, play and loopback");
    WriteStandardOutputText(command != nullptr ? command->help : UsageText());
    return kExitOk;
  }
  const Command* command = FindCommand(name);
  // `iomhost --channel 1 record x.wav`: the value of a command's option,
  // given before the command, is taken for the command.
  const std::string before = position > 0 ? args[position - 1] : "";
  for (const Command* other : Commands())
    for (const OptionRule& option : other->options)
      if (command == nullptr && option.value == OptionValue::kRequired && before == option.name)
        return UsageError("", before +
                                  " is an option of the command, not of iomhost: put it "
                                  "after the command, as in iomhost " +
                                  other->name + " " + before + " " + name + " ...");
  if (command == nullptr)
    return UsageError("", "unknown command " + Quoted(name) +
                              "; the commands are devices, record, play and loopback");

  std::vector<OptionRule> options = command->options;
  for (const OptionRule& global : GlobalOptions()) options.push_back(global);
  CommandLine line;
  std::string error;
  if (!line.Parse(args, options, &error)) return UsageError(name, error);
  if (line.Has("--help")) {
    WriteStandardOutputText(command->help);
    return kExitOk;
  }
  ModuleLocation module;
  const int found = FindModule(line, &module);
  if (line.Has("--version")) return ReportVersion(found == kExitOk ? &module : nullptr);
  if (found != kExitOk) return found;
  SetQuiet(line.Has("--quiet"));
  // The card's own lines (its client, its connections) follow -q through
  // its own setting, read when the module loads it.
  if (Quiet()) SetEnvironmentValue("JCARD_QUIET", "1");
  SetProgressLines(line.Has("--progress"));
  return command->run(line, module);
}

} // namespace

} // namespace iomhost

int main(int argc, char** argv) {
  // A reader of standard output or error that goes away ends a write, not
  // the process: a recording survives `| head -1`.
  iomhost::IgnoreClosedPipes();
  int code = iomhost::Main(iomhost::CommandArguments(argc, argv));
  std::string reason;
  if (!iomhost::FinishStandardOutput(&reason)) {
    const int failed =
        iomhost::Fail(iomhost::kExitFile, "cannot write to standard output: " + reason);
    if (code == iomhost::kExitOk) code = failed;
  }
  return code;
}
