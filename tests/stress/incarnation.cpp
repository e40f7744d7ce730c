/*
 * Numbers incarnations by their place in a list that only grows, so a token turns straight into an
 * index and the pointers handed out stay valid while the list exists.
 */
#include "incarnation.h"

namespace stress {

Incarnation* Incarnations::Create(int slot, bool capture, bool hasCallback) {
  std::lock_guard<std::mutex> hold(mutex_);
  const uint32_t token = kFirstToken + static_cast<uint32_t>(all_.size());
  all_.push_back(std::make_unique<Incarnation>(token, slot, capture, hasCallback));
  return all_.back().get();
}

Incarnation* Incarnations::Find(uint32_t token) {
  std::lock_guard<std::mutex> hold(mutex_);
  // With three entries, 0x51002 gives index 2 and is found, while 0x51003 gives nullptr.
  if (token < kFirstToken || token - kFirstToken >= all_.size()) return nullptr;
  return all_[token - kFirstToken].get();
}

size_t Incarnations::Count() {
  std::lock_guard<std::mutex> hold(mutex_);
  return all_.size();
}

} // namespace stress
