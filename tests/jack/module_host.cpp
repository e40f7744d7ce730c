// A host of the module beside it (jack/bin/qo_asio.iom) that plays one file
// on each of N output channels while it captures N input channels, until
// every play has ended, then stops:
//
//   module_host <channels> <file>
//
// It prints "plays ended: <n>" and "captured: <bytes>", and exits 0 when
// every play ended and every capture got bytes, 1 otherwise.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "iom/iom.h"

namespace {

constexpr auto kPlayLimit = std::chrono::seconds(60);

std::mutex doneLock;
std::condition_variable doneSignal;
int playsEnded = 0;
std::atomic<uint64_t> captured[64];

// A capture stream's worker thread.
int32_t IOM_CALL OnData(uint32_t user, const void*, int32_t bytes) {
  captured[user].fetch_add(static_cast<uint64_t>(bytes));
  return 0;
}

// A playback stream's worker thread.
int32_t IOM_CALL OnEvent(uint32_t, int32_t code) {
  if (code != IOM_EVENT_PLAY_DONE) return 0;
  std::lock_guard<std::mutex> hold(doneLock);
  ++playsEnded;
  doneSignal.notify_all();
  return 0;
}

std::string ProgramFolder() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "./";
  std::string text(path.data(), static_cast<size_t>(length));
  return text.substr(0, text.rfind('/') + 1);
}

int Fail(const char* what, int32_t status) {
  std::fprintf(stderr, "module_host: %s failed (0x%x)\n", what, static_cast<unsigned>(status));
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  const int channels = argc == 3 ? std::atoi(argv[1]) : 0;
  if (channels < 1 || channels > 64) {
    std::fprintf(stderr, "usage: module_host <channels 1-64> <file>\n");
    return 2;
  }
  const std::string module = ProgramFolder() + "qo_asio.iom";
  void* library = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "module_host: %s\n", dlerror());
    return 1;
  }
  auto getTheDriver = reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(dlsym(library, "GetTheDriver"));
  if (getTheDriver == nullptr) return Fail("GetTheDriver", 0);
  IOM_DRIVER driver{};
  driver.hostVersion[0] = 0;
  driver.hostVersion[1] = 1;
  int32_t status = getTheDriver(&driver);
  if (status != IOM_OK) return Fail("GetTheDriver", status);
  void* context = driver.driverContext;
  if ((status = driver.pfnRescanDevices(context)) != IOM_OK) return Fail("rescan", status);

  // Playback first: only a playback attach that opens the device sets up the decoder.
  const size_t count = static_cast<size_t>(channels);
  std::vector<IOM_STREAM> blocks(2 * count);
  for (size_t n = 0; n < blocks.size(); ++n) {
    IOM_STREAM& block = blocks[n];
    std::memset(&block, 0, sizeof block);
    const bool playback = n < count;
    block.kind = playback ? 1 : IOM_STREAM_CAPTURE;
    block.channel = static_cast<int16_t>(n % count);
    block.userData = static_cast<uint32_t>(n % count);
    block.dataCallback = playback ? nullptr : &OnData;
    block.eventCallback = playback ? &OnEvent : nullptr;
    if ((status = driver.pfnOpenStream(context, &block)) != IOM_OK) return Fail("open", status);
    if (playback && (status = block.pfnSetSource(&block, argv[2])) != IOM_OK)
      return Fail("source", status);
    if ((status = driver.pfnAttachStream(context, &block)) != IOM_OK) return Fail("attach", status);
  }
  if ((status = driver.pfnStartAll(context, 0)) != IOM_OK) return Fail("start", status);
  for (size_t n = 0; n < count; ++n) {
    if ((status = blocks[n].pfnPlay(&blocks[n], 1)) != IOM_OK) return Fail("play", status);
  }
  bool ended = false;
  {
    std::unique_lock<std::mutex> hold(doneLock);
    ended = doneSignal.wait_for(hold, kPlayLimit, [&] { return playsEnded == channels; });
  }
  driver.pfnStopAll(context, 0);
  for (IOM_STREAM& block : blocks) driver.pfnCloseStream(context, &block);
  uint64_t least = UINT64_MAX;
  for (size_t n = 0; n < count; ++n) least = std::min<uint64_t>(least, captured[n].load());
  std::printf("plays ended: %d\ncaptured: %llu\n", playsEnded,
              static_cast<unsigned long long>(least));
  return ended && least > 0 ? 0 : 1;
}
