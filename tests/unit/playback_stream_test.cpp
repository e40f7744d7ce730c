// A playback stream whose own objects cannot be made: OpenStream reports
// IOM_E_NOMEMORY, installs no entry and leaves moduleStream 0, whichever
// allocation fails. The failure is injected through the test support's
// replaced allocation (failing_allocation.h), which the module's classes are
// linked with.
#include "playback/playback_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "driver/driver.h"
#include "failing_allocation.h"

namespace {

// The n-th allocation from now fails (counting from 1); 0: none.
std::atomic<int> failingAllocation{0};
std::atomic<int> allocations{0};

void CountAllocations(int failing) {
  allocations = 0;
  failingAllocation = failing;
}

bool IsTheFailingAllocation(std::size_t) {
  const int n = ++allocations;
  return failingAllocation.load() != 0 && n == failingAllocation.load();
}

// For the whole program: with no allocation chosen it fails nothing.
const struct InstallRule {
  InstallRule() { test_support::FailAllocationsWhere(IsTheFailingAllocation); }
} installRule;

} // namespace

namespace {

bool NoSlot(const IOM_STREAM& block) {
  return block.pfnUnsupportedA == nullptr && block.pfnGetSource == nullptr &&
         block.pfnSetSource == nullptr && block.pfnSetParams == nullptr &&
         block.pfnGetInfo == nullptr && block.pfnUnsupportedB == nullptr &&
         block.pfnPlay == nullptr && block.pfnStop == nullptr;
}

// Allocation n fails, for n = 1, 2, ... until an open makes fewer than n
// allocations and succeeds. The driver's lists grow only on the first open
// that gets that far, so they are reached too.
TEST(PlaybackStreamMemory, EveryFailedAllocationOfOpenStreamIsNoMemory) {
  CAsioDriver& driver = CAsioDriver::Instance(); // made before anything is counted
  for (int failing = 1;; ++failing) {
    SCOPED_TRACE(failing);
    IOM_STREAM block{};
    block.kind = 1;
    CountAllocations(failing);
    const int32_t status = driver.OpenStream(&block);
    const int made = allocations.load();
    CountAllocations(0);
    if (status == IOM_OK) {
      EXPECT_LT(made, failing);
      EXPECT_GE(failing, 2);
      driver.CloseStream(&block);
      break;
    }
    EXPECT_EQ(status, IOM_E_NOMEMORY);
    EXPECT_EQ(block.moduleStream, nullptr);
    EXPECT_TRUE(NoSlot(block));
  }
}

TEST(PlaybackStream, BindWithoutABlockIsAnInvalidArgument) {
  CAsioOutput stream;
  EXPECT_EQ(stream.Bind(nullptr), IOM_E_INVALIDARG);
}

} // namespace
