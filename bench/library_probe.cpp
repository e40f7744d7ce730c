/*
 * Times and counts the module's library calls by standing in front of them and forwarding each
 * one. BeginRun sets the file prefix and clears the records; opening a matching file then ties its
 * decoder handle to a stream number. MarkPlay stamps the play, and the read hook uses the handle
 * to find the stream and stamp its first bytes. The hooks and the getters share only atomics, so
 * results can be read while the card's thread is still feeding.
 */
#include "library_probe.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asio_contract.h"
#include "decoder_contract.h"
#include "process_stats.h"

// Keeps the hooks visible in a build that hides symbols by default; the module's calls could not
// bind to hidden ones.
#define PROBE_API __attribute__((visibility("default")))

namespace probe {
namespace {

using StartFn = ASIO_BOOL (*)(uint32_t);
using CreateFn = DECODER_HANDLE (*)(DECODER_BOOL, const void*, uint64_t, uint64_t, uint32_t);
using GetDataFn = uint32_t (*)(DECODER_HANDLE, void*, uint32_t);

template <typename Fn> Fn Next(const char* name) {
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "library_probe: %s not found behind the program\n", name);
    std::abort();
  }
  return reinterpret_cast<Fn>(found);
}

// These are looked up during static initialization, so a missing function aborts before main and
// the read hook spends no time on a lookup.
const StartFn realStart = Next<StartFn>("BASS_ASIO_Start");
const CreateFn realCreate = Next<CreateFn>("BASS_StreamCreateFile");
const GetDataFn realGetData = Next<GetDataFn>("BASS_ChannelGetData");

// Handles index a flat table, which spares the read hook a lock or a search; a handle of 65,536 or
// more is forwarded but neither tied to a stream nor counted.
constexpr uint32_t kHandles = 1u << 16;
constexpr size_t kPrefixBytes = 512;

char prefix[kPrefixBytes];
size_t prefixLength = 0;
std::atomic<int64_t> clockStart{0};
std::atomic<pid_t> feedThread{0};
std::atomic<uint64_t> bytesFed{0};
std::atomic<int32_t> streamOfHandle[kHandles]; // stream + 1, 0 for none
std::atomic<int64_t> playNs[kMaxStreams];
std::atomic<int64_t> firstFedNs[kMaxStreams];

// The stream named by a watched file, or -1.
int StreamOfPath(const char* path) {
  // With the prefix "/tmp/t_", the path "/tmp/t_12.wav" gives 12, while "/tmp/t_x.wav" and
  // "/tmp/t_256.wav" give -1. With an empty prefix no file is watched.
  if (prefixLength == 0 || std::strncmp(path, prefix, prefixLength) != 0) return -1;
  char* end = nullptr;
  const long stream = std::strtol(path + prefixLength, &end, 10);
  if (end == path + prefixLength || stream < 0 || stream >= kMaxStreams) return -1;
  return static_cast<int>(stream);
}

// The calling thread's id, asked of the kernel once per thread.
pid_t ThisThread() {
  thread_local const pid_t id = bench::CurrentThreadId();
  return id;
}

} // namespace

void BeginRun(const std::string& filePrefix) {
  // The prefix is a plain array without a lock, so no other thread may be opening files during
  // this call. It keeps at most 511 bytes, leaving room for the terminator.
  prefixLength = std::min(filePrefix.size(), kPrefixBytes - 1);
  std::memcpy(prefix, filePrefix.data(), prefixLength);
  prefix[prefixLength] = '\0';
  clockStart.store(0);
  feedThread.store(0);
  bytesFed.store(0);
  for (auto& stream : streamOfHandle) stream.store(0, std::memory_order_relaxed);
  for (int i = 0; i < kMaxStreams; ++i) {
    playNs[i].store(0, std::memory_order_relaxed);
    firstFedNs[i].store(0, std::memory_order_relaxed);
  }
}

void MarkPlay(int stream) {
  firstFedNs[stream].store(0, std::memory_order_relaxed);
  playNs[stream].store(bench::MonotonicNs(), std::memory_order_release);
}

int64_t ClockStartNs() { return clockStart.load(); }
int64_t PlayNs(int stream) { return playNs[stream].load(); }
int64_t FirstFedNs(int stream) { return firstFedNs[stream].load(); }
pid_t FeedThread() { return feedThread.load(); }
uint64_t BytesFed() { return bytesFed.load(); }

uint32_t RawGetData(uint32_t handle, void* buffer, uint32_t length) {
  // Goes straight to the library's function, so the benchmark's own reads change neither the byte
  // count nor the recorded feed thread.
  return realGetData(handle, buffer, length);
}

uint32_t RawOpen(const char* path) { return realCreate(0, path, 0, 0, DECODER_STREAM_FLAGS); }

} // namespace probe

extern "C" {

PROBE_API ASIO_BOOL BASS_ASIO_Start(uint32_t bufferLength) {
  // Stamped before forwarding, so the origin is not later than any callback this start sets off.
  probe::clockStart.store(bench::MonotonicNs());
  return probe::realStart(bufferLength);
}

PROBE_API DECODER_HANDLE BASS_StreamCreateFile(DECODER_BOOL inMemory, const void* file,
                                               uint64_t offset, uint64_t length, uint32_t flags) {
  const DECODER_HANDLE handle = probe::realCreate(inMemory, file, offset, length, flags);
  if (handle != 0 && handle < probe::kHandles && inMemory == 0 && file != nullptr) {
    const int stream = probe::StreamOfPath(static_cast<const char*>(file));
    // An unwatched file gives -1 and so stores 0, which also clears a stream left by an earlier
    // use of the same handle number.
    probe::streamOfHandle[handle].store(stream + 1, std::memory_order_release);
  }
  return handle;
}

// The ASIO library's thread: the feed's read.
PROBE_API uint32_t BASS_ChannelGetData(DECODER_HANDLE handle, void* buffer, uint32_t length) {
  const uint32_t result = probe::realGetData(handle, buffer, length);
  probe::feedThread.store(probe::ThisThread(), std::memory_order_relaxed);
  // The error value is a number too and would otherwise be added to the total as if it were a byte
  // count.
  if (result != 0 && result != DECODER_DATA_ERROR && handle < probe::kHandles) {
    probe::bytesFed.store(probe::bytesFed.load(std::memory_order_relaxed) + result,
                          std::memory_order_relaxed); // one writer: the card's thread
    const int stream = probe::streamOfHandle[handle].load(std::memory_order_acquire) - 1;
    // A stream not yet marked as played is passed over, and a stamp already set is kept, so later
    // reads do not move the first-fed time.
    if (stream >= 0 && probe::playNs[stream].load(std::memory_order_acquire) != 0 &&
        probe::firstFedNs[stream].load(std::memory_order_relaxed) == 0) {
      probe::firstFedNs[stream].store(bench::MonotonicNs(), std::memory_order_relaxed);
    }
  }
  return result;
}

} // extern "C"
