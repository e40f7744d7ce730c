// What iomhost needs of the console: its arguments and its text in UTF-8,
// whether progress may rewrite its line, and Ctrl-C or SIGTERM as a request
// to stop that the main thread polls.
#ifndef IOMHOST_SYSTEM_CONSOLE_H
#define IOMHOST_SYSTEM_CONSOLE_H

#include <string>
#include <vector>

namespace iomhost {

// Main thread, once: the arguments after the program's name, in UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Main thread. Text in UTF-8 on standard output or standard error. A Win32
// console gets it as UTF-16, so that every character shows whatever its
// code page; a file or a pipe gets the UTF-8 bytes.
void WriteStandardOutputText(const std::string& text);
void WriteStandardErrorText(const std::string& text);
// Main thread, last: flushes and closes standard output. False, with the
// reason, when a text written there or the close failed; a reader that
// closed its pipe chose to stop and is no failure.
bool FinishStandardOutput(std::string* reason);
// Main thread. Progress rewrites its line only on a terminal.
bool StandardErrorIsTerminal();

// Main thread, once, before the first stream starts. The first Ctrl-C (or
// SIGTERM, or Ctrl-Break) only sets the flag, and so does one that follows
// it within a second; a later one ends the process the usual way, for a run
// that does not stop.
void InstallInterruptHandler();
// Any thread.
bool Interrupted();
// Main thread, once Interrupted(): what arrived, as the user knows it
// ("Ctrl-C (SIGINT)", "SIGTERM").
std::string InterruptName();
// Main thread, once Interrupted(): the exit code of a command that the
// signal cut short, as a shell shows it (130 for Ctrl-C, 143 for SIGTERM).
int InterruptExitCode();

} // namespace iomhost

#endif
