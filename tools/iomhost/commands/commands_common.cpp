/*
 * Checks the option values and file paths that commands share. Each function returns kExitOk or
 * the code of the error it has just reported, so a caller can chain the calls and return the first
 * failure.
 */
#include "commands/commands.h"

#include <iom/iom.h>

#include "session/card_ports.h"
#include "system/file_system.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"

namespace iomhost {

int ReadChannel(const std::string& command, const CommandLine& line, long* channel) {
  *channel = 0;
  if (!line.Has("--channel")) return kExitOk;
  // 32767 is the largest int16_t, and loopback narrows the channel to that type when it opens its
  // streams, so a higher limit would break that cast.
  if (!ParseInteger(line.Value("--channel"), 0, 32767, channel))
    return UsageError(command,
                      "--channel takes an ASIO channel number from 0 (as `iomhost devices` lists "
                      "them), not " +
                          Quoted(line.Value("--channel")));
  return kExitOk;
}

int SourcePathForModule(const std::string& path, std::string* modulePath) {
  std::string reason;
  if (!PathForModule(path, modulePath, &reason))
    return Fail(kExitFile, "cannot hand the file to the module: " + reason);
  // The length counted is that of the converted path the module receives, which may differ from
  // that of `path`; exactly IOM_MAX_SOURCE_PATH is still accepted.
  if (modulePath->size() <= IOM_MAX_SOURCE_PATH) return kExitOk;
  return Fail(kExitFile, "the path " + Quoted(path) + " is " + std::to_string(modulePath->size()) +
                             " characters long; the module takes paths of at most " +
                             std::to_string(IOM_MAX_SOURCE_PATH));
}

int ReadPorts(const std::string& command, const CommandLine& line,
              std::vector<std::string>* ports) {
  ports->clear();
  if (!line.Has("--connect")) return kExitOk;
  *ports = SplitPorts(line.Value("--connect"));
  // One empty name refuses the whole list, because commands use the ports by position.
  for (const std::string& port : *ports)
    if (port.empty())
      return UsageError(command, "--connect takes JACK port names separated by commas, as "
                                 "jack_lsp lists them, not " +
                                     Quoted(line.Value("--connect")));
  return kExitOk;
}

} // namespace iomhost
