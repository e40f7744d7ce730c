/*
 * Implements the devices command: it opens a session, formats the device listing as text or JSON,
 * and writes it to standard output. Stray arguments are refused before the session is opened. The
 * table entry at the end ties the name, help text, options and Run together for the caller that
 * dispatches commands.
 */
#include "commands/commands.h"
#include "session/device_listing.h"
#include "session/session.h"
#include "system/console.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"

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
    "Names are shown in UTF-8: on Linux a name's valid UTF-8 as it is and any\n"
    "other byte as its Latin-1 character, on Windows from the ANSI code page.\n"
    "\n"
    "  --json         one JSON object: {\"module\": {...}, \"inputs\": [...],\n"
    "                 \"outputs\": [...]}; each device's \"nameBytes\" holds the\n"
    "                 bytes of its name in hexadecimal\n"
    "  --module PATH  the module to load (see iomhost --help)\n";

int Run(const CommandLine& line, const ModuleLocation& module) {
  if (!line.Positionals().empty())
    return UsageError("devices",
                      "devices takes no arguments, but got " + Quoted(line.Positionals()[0]));
  Session session;
  int code = session.Open(module);
  // Returning here leaves standard output untouched, so a script reading the JSON never gets half
  // a listing from a failed open.
  if (code != kExitOk) return code;
  std::string listing =
      line.Has("--json") ? DeviceListingJson(session) : DeviceListingText(session);
  WriteStandardOutputText(listing);
  return kExitOk;
}

} // namespace

const Command& DevicesCommand() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid. Only --json is listed, since the global options are not part of a command's own rules.
  static const Command command{"devices", kHelp, {{"--json", OptionValue::kNone}}, Run};
  return command;
}

} // namespace iomhost
