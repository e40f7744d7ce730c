/*
 * Keeps the handle table and the initialised flag under one lock. Find hands out a further owner
 * of a stream, so a call works on it unlocked, and the removers take entries out under the lock
 * but let go of them after it.
 */
#include "library_state.h"

#include "harness/boundary.h"

namespace decoder_library {

uint32_t LibraryState::Add(std::shared_ptr<DecoderStream> stream) {
  std::lock_guard<std::mutex> hold(lock_);
  // Refused before counting: a wrap would give handle 0, which means failure, and then repeat old
  // handles.
  if (lastHandle_ == UINT32_MAX) return 0;
  // Counted before the insertion, so one that throws skips a number and never reuses it.
  ++lastHandle_;
  harness::AllocationPoint(); // the table's entry
  streams_.emplace(lastHandle_, std::move(stream));
  return lastHandle_;
}

std::shared_ptr<DecoderStream> LibraryState::Find(uint32_t handle) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = streams_.find(handle);
  return it != streams_.end() ? it->second : nullptr;
}

bool LibraryState::Remove(uint32_t handle) {
  std::shared_ptr<DecoderStream> closing; // closed after the lock is released
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = streams_.find(handle);
    if (it == streams_.end()) return false;
    // Takes the reference out before the erase, which would otherwise run the stream's destructor
    // under the lock; that may wait for a decode step and join the read-ahead thread.
    closing = std::move(it->second);
    streams_.erase(it);
  }
  return true;
}

void LibraryState::RemoveAll() {
  std::map<uint32_t, std::shared_ptr<DecoderStream>> closing; // closed after the lock is released
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing.swap(streams_);
  }
}

int32_t LibraryState::Count() {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int32_t>(streams_.size());
}

bool LibraryState::Initialise() {
  std::lock_guard<std::mutex> hold(lock_);
  if (initialised_) return false;
  initialised_ = true;
  return true;
}

bool LibraryState::Uninitialise() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!initialised_) return false;
  initialised_ = false;
  return true;
}

bool LibraryState::Initialised() {
  std::lock_guard<std::mutex> hold(lock_);
  return initialised_;
}

LibraryState& TheLibrary() {
  static LibraryState* state = new LibraryState;
  return *state;
}

ReadAhead& TheReadAhead() {
  static ReadAhead* readAhead = new ReadAhead;
  return *readAhead;
}

} // namespace decoder_library
