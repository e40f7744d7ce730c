/*
 * Replaces the global operator new and delete so that a rule can refuse an allocation by its size.
 * The plain forms end in malloc and free; the aligned nothrow forms ask the rule, then call the
 * aligned operator new.
 */
#include "failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so allocations made by static constructors already find a null rule.
std::atomic<test_support::AllocationRule> currentRule{nullptr};

// The rule runs inside operator new, on the allocating thread: a rule that itself used new would
// recurse.
bool Fails(std::size_t size) {
  const test_support::AllocationRule rule = currentRule.load();
  return rule != nullptr && rule(size);
}

void* AllocateOrNull(std::size_t size) noexcept {
  // malloc(0) may return null, which would read as a failure, so zero bytes become one; the rule
  // still sees 0.
  return Fails(size) ? nullptr : std::malloc(size != 0 ? size : 1);
}

void* Allocate(std::size_t size) {
  if (void* memory = AllocateOrNull(size)) {
    return memory;
  }
  throw std::bad_alloc();
}

// The aligned forms are the library's own, so that its aligned delete
// matches them; only the rule is asked first.
void* AllocateAlignedOrNull(std::size_t size, std::align_val_t alignment, bool array) noexcept {
  if (Fails(size)) {
    return nullptr;
  }
  try {
    return array ? ::operator new[](size, alignment) : ::operator new(size, alignment);
  } catch (const std::bad_alloc&) {
    // An exception leaving this noexcept function would end the program.
    return nullptr;
  }
}

} // namespace

namespace test_support {

void FailAllocationsWhere(AllocationRule rule) { currentRule = rule; }

} // namespace test_support

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, alignment, false);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateAlignedOrNull(size, alignment, true);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
