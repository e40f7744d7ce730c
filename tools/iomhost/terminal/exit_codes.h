// The exit codes of iomhost, the same for every command.
#ifndef IOMHOST_TERMINAL_EXIT_CODES_H
#define IOMHOST_TERMINAL_EXIT_CODES_H

namespace iomhost {

enum ExitCode {
  kExitOk = 0,
  kExitFailed = 1, // the run did not do its job: no samples, no match, a play that did not end
  kExitUsage = 2,  // unknown command or option, bad or missing value
  kExitModule = 3, // module missing, not loadable, not a module, or it refused this host
  kExitDevice = 4, // no device of the needed direction, channel out of range
  kExitFile = 5    // an input file that cannot be decoded, an output file that cannot be written
};
// A play or a loopback cut short by a signal exits 128 + its number, as a
// shell shows it: InterruptExitCode() in console.h.

} // namespace iomhost

#endif
