/*
 * Counts finished plays reported by callback and lets another thread wait for the count to rise;
 * the mutex guards the count and the reporting thread's id.
 */
#include "session/playback_context.h"

#include "session/context_table.h"

namespace iomhost {

namespace {

// One table for all playback streams, created on first use.
ContextTable<PlaybackContext>& Contexts() {
  static ContextTable<PlaybackContext> table;
  return table;
}

} // namespace

PlaybackContext::PlaybackContext() : userData_(Contexts().Add(this)) {}

PlaybackContext::~PlaybackContext() { Contexts().Remove(userData_); }

int32_t IOM_CALL PlaybackContext::EventCallback(uint32_t userData, int32_t eventCode) {
  PlaybackContext* context = Contexts().Find(userData);
  if (context == nullptr || eventCode != IOM_EVENT_PLAY_DONE) return 0;
  {
    // Both values change under one lock, so LastReportOn sees the thread that belongs to the
    // latest count.
    std::lock_guard<std::mutex> lock(context->mutex_);
    ++context->playsDone_;
    context->lastReportThread_ = std::this_thread::get_id();
  }
  context->changed_.notify_all();
  return 0;
}

uint32_t PlaybackContext::PlaysDone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playsDone_;
}

bool PlaybackContext::WaitForPlaysDone(uint32_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Take count from PlaysDone before starting a play: a report that arrives before the wait then
  // still satisfies it.
  return changed_.wait_for(lock, timeout, [this, count] { return playsDone_ > count; });
}

bool PlaybackContext::LastReportOn(std::thread::id thread) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return playsDone_ > 0 && lastReportThread_ == thread;
}

} // namespace iomhost
