/*
 * Guards each stream block with a small state machine under its slot's mutex: empty, open after
 * Install, closing after ClaimClose, empty again after Finish. Acquire counts a user in and the
 * Use's destructor counts it out, and a close can be claimed only at zero users.
 */
#include "block_table.h"

namespace stress {

BlockTable::BlockTable(int slots) {
  // Slots hold mutexes, which cannot be moved, so the vector stores pointers to them.
  for (int i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
}

// Blocks still open at the end belong to a run that failed; they stay
// allocated, since the module may still use them.
BlockTable::~BlockTable() = default;

BlockTable::Use::~Use() {
  // A Use that never acquired a block has no table and gives nothing back.
  if (table_ != nullptr) table_->Release(slot_);
}

bool BlockTable::Acquire(int slot, Use* use) {
  Slot& s = *slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> hold(s.mutex);
  if (s.block == nullptr || s.closing) return false;
  ++s.users;
  use->block = s.block;
  use->inc = s.inc;
  use->table_ = this;
  use->slot_ = slot;
  return true;
}

void BlockTable::Release(int slot) {
  Slot& s = *slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> hold(s.mutex);
  --s.users;
}

bool BlockTable::ClaimClose(int slot, IOM_STREAM** block, Incarnation** inc) {
  Slot& s = *slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> hold(s.mutex);
  // Testing users and setting closing under one lock leaves no gap in which an Acquire could slip
  // in.
  if (s.block == nullptr || s.closing || s.users != 0) return false;
  s.closing = true;
  *block = s.block;
  *inc = s.inc;
  return true;
}

void BlockTable::Finish(int slot) {
  Slot& s = *slots_[static_cast<size_t>(slot)];
  IOM_STREAM* block;
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    block = s.block;
    s.block = nullptr;
    s.inc = nullptr;
    s.closing = false;
  }
  // Freed outside the lock, once the slot no longer points to it.
  delete block;
}

void BlockTable::Install(int slot, IOM_STREAM* block, Incarnation* inc) {
  Slot& s = *slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> hold(s.mutex);
  s.block = block;
  s.inc = inc;
  s.users = 0;
  s.closing = false;
}

bool BlockTable::IsEmpty(int slot) {
  Slot& s = *slots_[static_cast<size_t>(slot)];
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.block == nullptr;
}

} // namespace stress
