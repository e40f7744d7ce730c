// userData is 32 bits wide on every build, so a callback cannot be handed a
// pointer: it gets a small number and finds its context here.
#ifndef IOMHOST_SESSION_CONTEXT_TABLE_H
#define IOMHOST_SESSION_CONTEXT_TABLE_H

#include <array>
#include <atomic>
#include <cstdint>

#include <iom/iom.h>

namespace iomhost {

template <typename Context> class ContextTable {
public:
  // Main thread, before the stream that carries the number starts. Returns
  // the userData for the context (from 1; 0 is never handed out), or 0 when
  // every slot is taken.
  uint32_t Add(Context* context) {
    for (size_t slot = 0; slot < slots_.size(); ++slot) {
      Context* expected = nullptr;
      if (slots_[slot].compare_exchange_strong(expected, context))
        return static_cast<uint32_t>(slot + 1);
    }
    return 0;
  }
  // Main thread, once the stream is halted and closed.
  void Remove(uint32_t userData) {
    if (userData >= 1 && userData <= slots_.size()) slots_[userData - 1].store(nullptr);
  }
  // Any thread: the module's worker threads, inside a callback. Null for a
  // number that names no context.
  Context* Find(uint32_t userData) const {
    if (userData < 1 || userData > slots_.size()) return nullptr;
    return slots_[userData - 1].load();
  }

private:
  // One per channel a record may take, the most a device names.
  std::array<std::atomic<Context*>, IOM_MAX_CHANNEL_NAMES> slots_{};
};

} // namespace iomhost

#endif
