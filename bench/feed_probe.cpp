/*
 * Stands between the module and the two audio libraries, passing each call on and recording the
 * successful ones that a benchmark needs. The output procedure sits behind a mutex and the file
 * handle in an atomic, so the getters may run on another thread than the hooks. Each new record
 * replaces the one before it.
 */
#include "feed_probe.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#define PROBE_API __attribute__((visibility("default")))

namespace feed_probe {
namespace {

using EnableFn = ASIO_BOOL (*)(ASIO_BOOL, uint32_t, ASIO_SAMPLE_PROC*, void*);
using CreateFn = DECODER_HANDLE (*)(DECODER_BOOL, const void*, uint64_t, uint64_t, uint32_t);

template <typename Fn> Fn Next(const char* name) {
  // RTLD_NEXT skips the program's own definition; a lookup that found the hook itself would
  // recurse without end.
  void* found = dlsym(RTLD_NEXT, name);
  if (found == nullptr) {
    std::fprintf(stderr, "feed_probe: %s not found behind the program\n", name);
    std::abort();
  }
  return reinterpret_cast<Fn>(found);
}

std::mutex outputLock;
OutputProcedure output;
std::atomic<DECODER_HANDLE> fileStream{0};

} // namespace

OutputProcedure LastOutput() {
  std::lock_guard<std::mutex> hold(outputLock);
  return output;
}

DECODER_HANDLE LastFileStream() { return fileStream.load(); }

} // namespace feed_probe

extern "C" {

PROBE_API ASIO_BOOL BASS_ASIO_ChannelEnable(ASIO_BOOL input, uint32_t channel,
                                            ASIO_SAMPLE_PROC* proc, void* user) {
  static const auto real = feed_probe::Next<feed_probe::EnableFn>("BASS_ASIO_ChannelEnable");
  const ASIO_BOOL enabled = real(input, channel, proc, user);
  if (enabled != 0 && input == 0 && proc != nullptr) {
    // The three fields change under one lock, so a reader cannot get one channel's procedure with
    // another's user value.
    std::lock_guard<std::mutex> hold(feed_probe::outputLock);
    feed_probe::output = {proc, user, channel};
  }
  return enabled;
}

PROBE_API DECODER_HANDLE BASS_StreamCreateFile(DECODER_BOOL inMemory, const void* file,
                                               uint64_t offset, uint64_t length, uint32_t flags) {
  static const auto real = feed_probe::Next<feed_probe::CreateFn>("BASS_StreamCreateFile");
  const DECODER_HANDLE handle = real(inMemory, file, offset, length, flags);
  // Failed opens and streams opened from memory leave the earlier handle in place.
  if (handle != 0 && inMemory == 0) feed_probe::fileStream.store(handle);
  return handle;
}

} // extern "C"
