// Three library calls the module makes, seen from the benchmark program, which
// defines them and forwards each to the library (library_probe.cpp): the
// program's own definitions come first in the loader's search, also for the
// module it loads.
// - BASS_ASIO_Start: when the card's clock starts, the origin of its periods.
// - BASS_StreamCreateFile: which playback stream a decoder handle is for,
//   from the file name "<prefix><stream>.wav".
// - BASS_ChannelGetData: the first bytes fed to each stream after its play,
//   and which thread the card calls the procedures on.
// None of them allocates or waits. Threads: any.
#ifndef BENCH_LIBRARY_PROBE_H
#define BENCH_LIBRARY_PROBE_H

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace probe {

constexpr int kMaxStreams = 256;

// Forgets everything of the last run; plays of `prefix` files are watched.
void BeginRun(const std::string& prefix);
// Just before the host's pfnPlay of `stream`.
void MarkPlay(int stream);

int64_t ClockStartNs();         // monotonic ns of the run's last BASS_ASIO_Start, 0 before
int64_t PlayNs(int stream);     // of the last MarkPlay
int64_t FirstFedNs(int stream); // the first bytes fed after it, 0 when none yet
pid_t FeedThread();             // the thread of the last read, 0 before
uint64_t BytesFed();            // by every read since BeginRun

// The library's own functions, not watched.
uint32_t RawGetData(uint32_t handle, void* buffer, uint32_t length);
uint32_t RawOpen(const char* path);

} // namespace probe

#endif
