/*
 * Opens a session on the module and prints its devices as text or as JSON. DevicesCommand ties the
 * name, the help and the option table to Run, which returns an exit code at the first step that
 * fails.
 */
#include <cstdio>

#include "commands.h"
#include "device_listing.h"
#include "exit_codes.h"
#include "report.h"
#include "session.h"

namespace iomhost {

namespace {

const char kHelp[] =
    "Usage: iomhost devices [--json] [--module PATH]\n"
    "\n"
    "Loads the module, asks it to rescan the ASIO devices, and lists its input and\n"
    "output device records: position, device name, identifier (hexadecimal), kind,\n"
    "format text, channel count and channel names. Channel numbers are the ASIO\n"
    "channel numbers that --channel takes.\n"
    "\n"
    "A run always opens the first listed device of its direction; the last line\n"
    "says which devices those are.\n"
    "\n"
    "  --json         one JSON object: {\"module\": {...}, \"inputs\": [...], \"outputs\": [...]}\n"
    "  --module PATH  the module to load (default: qo_asio.iom beside iomhost)\n";

int Run(const CommandLine& line, const std::string& modulePath) {
  // Refused before the session opens, so that a mistyped command line loads no module.
  if (!line.Positionals().empty())
    return Fail(kExitUsage, "devices takes no arguments, but got " + Quoted(line.Positionals()[0]));
  Session session;
  int code = session.Open(modulePath);
  if (code != kExitOk) return code;
  // The listing is built as one string while the session is still open, and printed only when
  // complete.
  std::string listing = line.Has("--json") ? DeviceListingJson(session) : DeviceListingText(session);
  std::fputs(listing.c_str(), stdout);
  return kExitOk;
}

} // namespace

const Command& DevicesCommand() {
  // Built on the first call and kept until exit, so the returned reference stays valid for
  // callers.
  static const Command command{"devices", kHelp, {{"--json", false}}, Run};
  return command;
}

} // namespace iomhost
