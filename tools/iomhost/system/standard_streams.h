// Standard output and standard input as byte streams: the WAV of
// `record -` and the file of `play -`. Nothing else is written to standard
// output while it carries data.
#ifndef IOMHOST_SYSTEM_STANDARD_STREAMS_H
#define IOMHOST_SYSTEM_STANDARD_STREAMS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace iomhost {

// The path that stands for standard input or output.
constexpr const char* kStandardStream = "-";

enum class StreamResult { kDone, kClosed, kFailed };

// Main thread, first thing: a reader of standard output or error that goes
// away makes a write fail (kClosed) instead of ending the process (SIGPIPE).
void IgnoreClosedPipes();
// One thread at a time. Writes every byte, waiting for a slow reader;
// kClosed when the reader has closed the pipe, kFailed on any other error.
StreamResult WriteStandardOutput(const uint8_t* bytes, size_t count);
// Main thread. True, with the position of the next write, when standard
// output is a regular file that a later write may go back into (not one
// opened to append).
bool StandardOutputPosition(uint64_t* position);
// Main thread. Writes `bytes` at `position` of that file.
bool RewriteStandardOutput(uint64_t position, const uint8_t* bytes, size_t count);
// Main thread. True when standard output is a terminal.
bool StandardOutputIsTerminal();

// Main thread. Makes the stream at `path` (a FIFO, a process substitution)
// the input that ReadStandardInput reads, in place of standard input. Waits
// for a writer; false, with errno set, when it cannot be opened or when a
// signal came first (Interrupted()).
bool ReadInputFrom(const std::string& path);
// Main thread. Up to `count` bytes, waiting for them; 0 at the end of the
// input, when `*failed` is false, or on an error or an interrupt, when it is
// true.
size_t ReadStandardInput(uint8_t* bytes, size_t count, bool* failed);

} // namespace iomhost

#endif
