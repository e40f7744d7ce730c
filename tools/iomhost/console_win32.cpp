#include "console.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <atomic>

namespace iomhost {

namespace {

std::atomic<bool> interrupted{false};

// Runs on a thread of its own that the system creates for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The second Ctrl-C goes on to the default handler, which ends the process.
  return interrupted.exchange(true) ? FALSE : TRUE;
}

} // namespace

bool StandardOutputIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return interrupted.load(); }

} // namespace iomhost
