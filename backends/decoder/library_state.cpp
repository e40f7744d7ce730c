#include "library_state.h"

#include <thread>

#include "harness/boundary.h"

namespace decoder_library {

LibraryState::Found::~Found() {
  if (slot_ != nullptr) slot_->calls.fetch_sub(1);
}

DecoderStream* LibraryState::Found::operator->() const { return slot_->stream.load(); }

uint32_t LibraryState::Add(std::unique_ptr<DecoderStream> stream) {
  std::lock_guard<std::mutex> hold(lock_);
  if (lastHandle_ == UINT32_MAX) return 0;
  harness::AllocationPoint(); // the table's entry
  Slot* free = nullptr;
  const size_t blocks = blockCount_.load();
  for (size_t b = 0; b < blocks && free == nullptr; ++b) {
    Slot* block = blocks_[b].load();
    for (size_t i = 0; i < kSlotsPerBlock && free == nullptr; ++i)
      if (block[i].stream.load() == nullptr) free = &block[i];
  }
  if (free == nullptr) {
    if (blocks == kMaxBlocks) throw std::bad_alloc();
    Slot* block = new Slot[kSlotsPerBlock];
    blocks_[blocks].store(block);
    blockCount_.store(blocks + 1);
    free = block;
  }
  ++lastHandle_;
  // The stream before the handle: a Find that sees the handle sees the stream.
  free->stream.store(stream.release());
  free->handle.store(lastHandle_);
  count_.fetch_add(1);
  return lastHandle_;
}

// Real-time: atomic loads over the slots in use, one count taken.
LibraryState::Found LibraryState::Find(uint32_t handle) {
  if (handle == 0) return Found();
  const size_t blocks = blockCount_.load();
  for (size_t b = 0; b < blocks; ++b) {
    Slot* block = blocks_[b].load();
    for (size_t i = 0; i < kSlotsPerBlock; ++i) {
      Slot& slot = block[i];
      if (slot.handle.load() != handle) continue;
      // Counted, then looked at again: a remover that cleared the handle
      // before this count waits for it; one that clears it after finds the
      // count. A handle is never given out twice, so a slot taken again
      // never matches.
      slot.calls.fetch_add(1);
      if (slot.handle.load() == handle) return Found(&slot);
      slot.calls.fetch_sub(1);
      return Found();
    }
  }
  return Found();
}

LibraryState::Slot* LibraryState::SlotOf(uint32_t handle) {
  const size_t blocks = blockCount_.load();
  for (size_t b = 0; b < blocks; ++b) {
    Slot* block = blocks_[b].load();
    for (size_t i = 0; i < kSlotsPerBlock; ++i)
      if (block[i].handle.load() == handle) return &block[i];
  }
  return nullptr;
}

std::unique_ptr<DecoderStream> LibraryState::Empty(Slot& slot) {
  slot.handle.store(0);
  // Calls in progress are a copy or, without a read-ahead, one decode.
  while (slot.calls.load() != 0) std::this_thread::yield();
  count_.fetch_sub(1);
  return std::unique_ptr<DecoderStream>(slot.stream.exchange(nullptr));
}

bool LibraryState::Remove(uint32_t handle) {
  std::unique_ptr<DecoderStream> closing;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Slot* slot = handle != 0 ? SlotOf(handle) : nullptr;
    if (slot == nullptr) return false;
    closing = Empty(*slot);
  }
  return true;
}

// One stream at a time, each closed after the lock is released.
void LibraryState::RemoveAll() {
  for (;;) {
    std::unique_ptr<DecoderStream> closing;
    {
      std::lock_guard<std::mutex> hold(lock_);
      const size_t blocks = blockCount_.load();
      for (size_t b = 0; b < blocks && closing == nullptr; ++b) {
        Slot* block = blocks_[b].load();
        for (size_t i = 0; i < kSlotsPerBlock && closing == nullptr; ++i)
          if (block[i].handle.load() != 0) closing = Empty(block[i]);
      }
    }
    if (closing == nullptr) return;
  }
}

LibraryState& TheLibrary() {
  static LibraryState* state = new LibraryState;
  return *state;
}

} // namespace decoder_library
