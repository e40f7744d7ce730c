// The host's stream blocks, one slot each, and the host's side of the
// contract around them: a block is used (any per-stream entry, an attach or a
// detach) by any number of threads at once, but closed only when no one uses
// it, and never used again once its close has begun. The block is freed as
// soon as its close returns.
#ifndef TESTS_STRESS_BLOCK_TABLE_H
#define TESTS_STRESS_BLOCK_TABLE_H

#include <memory>
#include <mutex>
#include <vector>

#include <iom/iom.h>

#include "incarnation.h"

namespace stress {

class BlockTable {
public:
  explicit BlockTable(int slots);
  ~BlockTable();

  // A use of an open block for as long as it lives.
  class Use {
  public:
    Use() = default;
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    IOM_STREAM* block = nullptr;
    Incarnation* inc = nullptr;

  private:
    friend class BlockTable;
    BlockTable* table_ = nullptr;
    int slot_ = -1;
  };

  int Slots() const { return static_cast<int>(slots_.size()); }
  // Any thread. False when the slot has no open block or its close has begun.
  bool Acquire(int slot, Use* use);
  // Any thread. The slot's block and incarnation when nobody uses it; the
  // slot is then closing until Finish.
  bool ClaimClose(int slot, IOM_STREAM** block, Incarnation** inc);
  // After pfnCloseStream returned: frees the block, the slot is empty.
  void Finish(int slot);
  // Main thread: a block that pfnOpenStream accepted.
  void Install(int slot, IOM_STREAM* block, Incarnation* inc);
  // Any thread.
  bool IsEmpty(int slot);
  // Serialises the configuration entries of one block (paths and values are
  // the host's to keep consistent).
  std::mutex& ConfigLock(int slot) { return slots_[static_cast<size_t>(slot)]->config; }

private:
  struct Slot {
    std::mutex mutex;
    std::mutex config;
    IOM_STREAM* block = nullptr;
    Incarnation* inc = nullptr;
    int users = 0;
    bool closing = false;
  };
  void Release(int slot);

  std::vector<std::unique_ptr<Slot>> slots_;
};

} // namespace stress

#endif
