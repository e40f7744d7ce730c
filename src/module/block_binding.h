// A stream's hold on its host block: the block until the host closes it, and
// the channel it named last, which the stream still needs to take its
// procedure off the device after the close.
//
// Threads: any; a close may end the block on one thread while a StartAll,
// a StopAll or the stream's worker reads it on another. The lock is a leaf:
// it may be taken under any of the stream's own locks, and nothing is called
// while it is held.
#ifndef MODULE_BLOCK_BINDING_H
#define MODULE_BLOCK_BINDING_H

#include <cstdint>

#include <iom/iom.h>

#include "platform/platform.h"

namespace module {

class BlockBinding {
public:
  BlockBinding() = default;
  BlockBinding(const BlockBinding&) = delete;
  BlockBinding& operator=(const BlockBinding&) = delete;

  void Bind(IOM_STREAM* block) {
    platform::ScopedLock hold(lock_);
    bound_ = block;
  }

  // The host has closed the block: it is read no more.
  void Unbind() {
    platform::ScopedLock hold(lock_);
    if (bound_ != nullptr) {
      lastChannel_ = bound_->channel;
      bound_ = nullptr;
    }
  }

  // The block's channel, or the last one read once the block is closed.
  int32_t Channel() {
    platform::ScopedLock hold(lock_);
    if (bound_ != nullptr) {
      lastChannel_ = bound_->channel;
    }
    return lastChannel_;
  }

  // The host's callback in `field` and its user value, read together. False,
  // and nothing written, when the block is closed or names no callback.
  template <typename Callback>
  bool TakeCallback(Callback IOM_STREAM::*field, Callback* callback, uint32_t* user) {
    platform::ScopedLock hold(lock_);
    if (bound_ == nullptr || bound_->*field == nullptr) {
      return false;
    }
    *callback = bound_->*field;
    *user = bound_->userData;
    return true;
  }

private:
  platform::CriticalSection lock_;
  IOM_STREAM* bound_ = nullptr;
  int32_t lastChannel_ = 0;
};

} // namespace module

#endif
