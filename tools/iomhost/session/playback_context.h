// The host side of one playback stream: the event callback and the count of
// finished plays that the main thread waits on.
#ifndef IOMHOST_SESSION_PLAYBACK_CONTEXT_H
#define IOMHOST_SESSION_PLAYBACK_CONTEXT_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include <iom/iom.h>

namespace iomhost {

class PlaybackContext {
public:
  // Main thread.
  PlaybackContext();
  // Main thread, after the stream is halted and closed.
  ~PlaybackContext();
  PlaybackContext(const PlaybackContext&) = delete;
  PlaybackContext& operator=(const PlaybackContext&) = delete;

  // The block's userData; 0 when no slot was free (then no callback is set).
  uint32_t UserData() const { return userData_; }
  // The block's eventCallback. Runs on the module's playback worker thread,
  // or on the thread inside pfnPlay when the stream has no worker; it only
  // counts and wakes the main thread, and calls nothing in the module.
  static int32_t IOM_CALL EventCallback(uint32_t userData, int32_t eventCode);

  // Any thread. IOM_EVENT_PLAY_DONE reports so far.
  uint32_t PlaysDone() const;
  // Main thread. True once more than `count` plays are done; false when
  // `timeout` passes first.
  bool WaitForPlaysDone(uint32_t count, std::chrono::milliseconds timeout);
  // Main thread. True when the latest report was made on `thread`: a report
  // made inside pfnPlay on the caller's thread means the stream had no worker
  // and played nothing.
  bool LastReportOn(std::thread::id thread) const;

private:
  uint32_t userData_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  uint32_t playsDone_ = 0;
  std::thread::id lastReportThread_;
};

} // namespace iomhost

#endif
