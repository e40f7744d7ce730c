/*
 * Prints where the host was when an unhandled exception or SIGABRT strikes; the exception filter
 * then passes the exception on to the system's own handling.
 */
#include "crash_note.h"

#include <windows.h>

#include <csignal>
#include <cstdio>

#include "progress.h"

namespace stress {

namespace {

void Note() {
  std::fprintf(stderr, "stress: died at %s\n", WhereForCrash());
  std::fflush(stderr);
}

LONG WINAPI OnException(EXCEPTION_POINTERS*) {
  Note();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) { Note(); }

} // namespace

void InstallCrashNote() {
  SetUnhandledExceptionFilter(&OnException);
  std::signal(SIGABRT, &OnAbort);
}

} // namespace stress
