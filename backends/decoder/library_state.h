// The library's state: its open streams by handle, and whether BASS_Init
// has initialised it.
//
// Threads: any thread. Find, and what the stream it found does while the
// caller holds it, take no lock and allocate nothing: the streams sit in
// slots that are read with atomics, each with a count of the calls using it.
// Add, Remove and RemoveAll take one lock among themselves; a stream is
// removed by the thread that removes it, once no call uses its slot, never by
// a caller of Find.
#ifndef BACKENDS_DECODER_LIBRARY_STATE_H
#define BACKENDS_DECODER_LIBRARY_STATE_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "decoder_stream.h"

namespace decoder_library {

class LibraryState {
  struct Slot;

public:
  // A stream found by its handle, usable while this lives: a free of the
  // handle waits for it.
  class Found {
  public:
    Found() = default;
    explicit Found(Slot* slot) : slot_(slot) {}
    ~Found();
    Found(Found&& other) noexcept : slot_(other.slot_) { other.slot_ = nullptr; }
    Found(const Found&) = delete;
    Found& operator=(const Found&) = delete;
    Found& operator=(Found&&) = delete;

    explicit operator bool() const { return slot_ != nullptr; }
    DecoderStream* operator->() const;

  private:
    Slot* slot_ = nullptr;
  };

  LibraryState() = default;
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  // A new handle, never given out before; 0 when all 2^32 - 1 are used up.
  // Throws std::bad_alloc when the table cannot take the stream.
  uint32_t Add(std::unique_ptr<DecoderStream> stream);
  // Empty for 0, a freed handle or one never given out. Real-time safe.
  Found Find(uint32_t handle);
  bool Remove(uint32_t handle);
  void RemoveAll();
  int32_t Count() const { return count_.load(); }

  // false when already initialised.
  bool Initialise() { return !initialised_.exchange(true); }
  // false when not initialised.
  bool Uninitialise() { return initialised_.exchange(false); }
  bool Initialised() const { return initialised_.load(); }

private:
  static constexpr size_t kSlotsPerBlock = 64;
  static constexpr size_t kMaxBlocks = 4096;

  struct Slot {
    std::atomic<uint32_t> handle{0}; // 0: free, or being emptied
    std::atomic<int32_t> calls{0};   // Found objects alive on it
    std::atomic<DecoderStream*> stream{nullptr};
  };

  // With lock_ held: the slot of `handle`, or null.
  Slot* SlotOf(uint32_t handle);
  // With lock_ held: the stream of `slot` once no call uses it; the slot is
  // free again.
  std::unique_ptr<DecoderStream> Empty(Slot& slot);

  std::mutex lock_; // Add, Remove and RemoveAll, one at a time
  uint32_t lastHandle_ = 0;
  std::atomic<Slot*> blocks_[kMaxBlocks] = {};
  std::atomic<size_t> blockCount_{0};
  std::atomic<int32_t> count_{0};
  std::atomic<bool> initialised_{false};
};

// The one state of the library, never destroyed: calls may come during exit.
LibraryState& TheLibrary();

} // namespace decoder_library

#endif
