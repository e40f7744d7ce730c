/*
 * Moves raw bytes through the standard descriptors with write and read, going round again after
 * short writes and interrupted calls, and turns errno into results the callers can tell apart.
 */
#include "standard_streams.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "console.h"

namespace iomhost {

void IgnoreClosedPipes() { signal(SIGPIPE, SIG_IGN); }

StreamResult WriteStandardOutput(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    // EPIPE arrives here only because SIGPIPE is ignored; otherwise the signal would end the
    // process first.
    if (written < 0) return errno == EPIPE ? StreamResult::kClosed : StreamResult::kFailed;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return StreamResult::kDone;
}

size_t ReadStandardInput(uint8_t* bytes, size_t count, bool* failed) {
  // Ctrl-C ends the wait (the handler is installed without SA_RESTART).
  ssize_t got;
  do {
    got = read(STDIN_FILENO, bytes, count);
  } while (got < 0 && errno == EINTR && !Interrupted());
  *failed = got < 0;
  return got > 0 ? static_cast<size_t>(got) : 0;
}

} // namespace iomhost
