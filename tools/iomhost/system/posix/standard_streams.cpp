/*
 * Moves raw bytes through the standard descriptors, without stdio buffering, and can rewrite
 * earlier output in place. StandardOutputPosition tells whether that is possible and from where;
 * RewriteStandardOutput then takes such a position.
 */
#include "system/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/console.h"

namespace iomhost {

// With the signal ignored, a write to a closed pipe fails with EPIPE, which WriteStandardOutput
// reports as kClosed, instead of ending the process.
void IgnoreClosedPipes() { signal(SIGPIPE, SIG_IGN); }

StreamResult WriteStandardOutput(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno == EPIPE ? StreamResult::kClosed : StreamResult::kFailed;
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return StreamResult::kDone;
}

bool StandardOutputPosition(uint64_t* position) {
  struct stat info {};
  // Only a regular file can be rewritten; a pipe or a terminal is refused.
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  // On Linux, pwrite to a descriptor opened with O_APPEND appends whatever the offset.
  if (flags < 0 || (flags & O_APPEND) != 0) return false;
  const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

bool RewriteStandardOutput(uint64_t position, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    // pwrite leaves the file offset alone, so later ordinary writes continue where they were.
    ssize_t written = pwrite(STDOUT_FILENO, bytes, count, static_cast<off_t>(position));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<size_t>(written);
    position += static_cast<uint64_t>(written);
  }
  return true;
}

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

bool ReadInputFrom(const std::string& path) {
  // The handler is installed without SA_RESTART: a signal ends the wait for
  // a writer.
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && !Interrupted());
  if (fd < 0) return false;
  const bool moved = dup2(fd, STDIN_FILENO) == STDIN_FILENO;
  close(fd);
  return moved;
}

size_t ReadStandardInput(uint8_t* bytes, size_t count, bool* failed) {
  // Ctrl-C ends the wait (the handler is installed without SA_RESTART).
  ssize_t got;
  do {
    got = read(STDIN_FILENO, bytes, count);
  } while (got < 0 && errno == EINTR && !Interrupted());
  *failed = got < 0;
  // A return of 0 with failed false is the end of input.
  return got > 0 ? static_cast<size_t>(got) : 0;
}

} // namespace iomhost
