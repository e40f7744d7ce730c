// What iomhost needs of the console: whether progress may rewrite its line,
// and Ctrl-C as a request to stop that the main thread polls.
#ifndef IOMHOST_CONSOLE_H
#define IOMHOST_CONSOLE_H

namespace iomhost {

// Main thread.
bool StandardOutputIsTerminal();

// Main thread, once, before the first stream starts. The first Ctrl-C only
// sets the flag; a second one ends the process the usual way, for a run
// that does not stop.
void InstallInterruptHandler();
// Any thread.
bool Interrupted();

} // namespace iomhost

#endif
