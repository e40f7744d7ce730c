// A playback stream whose own objects cannot be made: OpenStream reports
// IOM_E_NOMEMORY, installs no entry and leaves moduleStream 0, whichever
// allocation fails. The failure is injected by replacing the nothrow
// allocation of this program, which the module's classes are linked into.
#include "playback/playback_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "driver/driver.h"

namespace {

// The n-th nothrow allocation from now fails (counting from 1); 0: none.
std::atomic<int> failingAllocation{0};
std::atomic<int> allocations{0};

void CountAllocations(int failing) {
  allocations = 0;
  failingAllocation = failing;
}

} // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  const int n = ++allocations;
  if (failingAllocation.load() != 0 && n == failingAllocation.load()) {
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

bool NoSlot(const IOM_STREAM& block) {
  return block.pfnUnsupportedA == nullptr && block.pfnGetSource == nullptr &&
         block.pfnSetSource == nullptr && block.pfnSetParams == nullptr &&
         block.pfnGetInfo == nullptr && block.pfnUnsupportedB == nullptr &&
         block.pfnPlay == nullptr && block.pfnStop == nullptr;
}

TEST(PlaybackStreamMemory, EveryFailedAllocationOfOpenStreamIsNoMemory) {
  IOM_STREAM block{};
  block.kind = 1;
  CountAllocations(0);
  ASSERT_EQ(CAsioDriver::Instance().OpenStream(&block), IOM_OK);
  const int made = allocations.load(); // the object, and its events where they allocate
  CAsioDriver::Instance().CloseStream(&block);
  ASSERT_GE(made, 1);

  for (int failing = 1; failing <= made; ++failing) {
    SCOPED_TRACE(failing);
    IOM_STREAM refused{};
    refused.kind = 1;
    CountAllocations(failing);
    EXPECT_EQ(CAsioDriver::Instance().OpenStream(&refused), IOM_E_NOMEMORY);
    CountAllocations(0);
    EXPECT_EQ(refused.moduleStream, nullptr);
    EXPECT_TRUE(NoSlot(refused));
  }
}

TEST(PlaybackStream, BindWithoutABlockIsAnInvalidArgument) {
  CAsioOutput stream;
  EXPECT_EQ(stream.Bind(nullptr), IOM_E_INVALIDARG);
}

} // namespace
