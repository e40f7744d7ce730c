// A capture stream whose own buffers cannot be allocated: OpenStream reports
// IOM_E_NOMEMORY, installs no entry and leaves moduleStream 0. The failure is
// injected by replacing the nothrow array allocation of this program, which
// the module's classes are linked into.
#include "capture/capture_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "driver/driver.h"

namespace {

constexpr std::size_t kRingBytes = 88200; // the work buffer's and the ring's size

// The n-th allocation of kRingBytes from now fails (counting from 1); 0: none.
std::atomic<int> failingAllocation{0};
std::atomic<int> ringSizedAllocations{0};

void FailRingSizedAllocation(int n) {
  ringSizedAllocations = 0;
  failingAllocation = n;
}

} // namespace

namespace {
bool FailsNow(std::size_t size) {
  return size == kRingBytes && failingAllocation.load() != 0 &&
         ++ringSizedAllocations == failingAllocation.load();
}
} // namespace

// The work buffer's form.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (FailsNow(size)) {
    return nullptr;
  }
  try {
    return ::operator new[](size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The ring's storage, aligned to a cache line.
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  if (FailsNow(size)) {
    return nullptr;
  }
  try {
    return ::operator new[](size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

class CaptureStreamMemory : public testing::TestWithParam<int> {
protected:
  void TearDown() override { failingAllocation = 0; }
};

// 1: the work buffer, 2: the ring's storage.
TEST_P(CaptureStreamMemory, OpenStreamReportsNoMemoryAndLeavesTheBlockEmpty) {
  IOM_STREAM block{};
  block.kind = IOM_STREAM_CAPTURE;
  FailRingSizedAllocation(GetParam());
  EXPECT_EQ(CAsioDriver::Instance().OpenStream(&block), IOM_E_NOMEMORY);
  EXPECT_GE(ringSizedAllocations.load(), GetParam()) << "the failing allocation was never made";
  failingAllocation = 0;
  EXPECT_EQ(block.moduleStream, nullptr);
  EXPECT_EQ(block.pfnSetParams, nullptr);
  EXPECT_EQ(block.pfnGetInfo, nullptr);

  ASSERT_EQ(CAsioDriver::Instance().OpenStream(&block), IOM_OK);
  EXPECT_NE(block.pfnGetInfo, nullptr);
  CAsioDriver::Instance().CloseStream(&block);
}

INSTANTIATE_TEST_SUITE_P(EachBuffer, CaptureStreamMemory, testing::Values(1, 2));

TEST(CaptureStream, BindWithoutABlockIsAnInvalidArgument) {
  CAsioInput stream;
  EXPECT_EQ(stream.Bind(nullptr), IOM_E_INVALIDARG);
}

} // namespace
