/*
 * Checks a channel number and a source path before they are used, each answered with kExitOk or
 * with a printed reason and its exit code.
 */
#include "commands.h"

#include <iom/iom.h>

#include "exit_codes.h"
#include "report.h"

namespace iomhost {

// Without --channel the result is channel 0. The upper bound, 32767, is the largest value an
// int16_t holds.
int ReadChannel(const CommandLine& line, long* channel) {
  *channel = 0;
  if (!line.Has("--channel")) return kExitOk;
  if (!ParseInteger(line.Value("--channel"), 0, 32767, channel))
    return Fail(kExitUsage,
                "--channel takes an ASIO channel number from 0 (as `iomhost devices` lists "
                "them), not " +
                    Quoted(line.Value("--channel")));
  return kExitOk;
}

// A path of exactly IOM_MAX_SOURCE_PATH is still accepted; size() counts bytes, without a
// terminating null.
int RequireSourcePath(const std::string& path) {
  if (path.size() <= IOM_MAX_SOURCE_PATH) return kExitOk;
  return Fail(kExitFile, "the path " + Quoted(path) + " is " + std::to_string(path.size()) +
                             " characters long; the module takes paths of at most " +
                             std::to_string(IOM_MAX_SOURCE_PATH));
}

} // namespace iomhost
