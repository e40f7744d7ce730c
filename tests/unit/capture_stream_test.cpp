// A capture stream whose own buffers cannot be allocated: OpenStream reports
// IOM_E_NOMEMORY, installs no entry and leaves moduleStream 0. The failure is
// injected through the test support's replaced allocation
// (failing_allocation.h), which the module's classes are linked with.
#include "capture/capture_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "driver/driver.h"
#include "failing_allocation.h"

namespace {

constexpr std::size_t kRingBytes = 88200; // the work buffer's and the ring's size

// The n-th allocation of kRingBytes from now fails (counting from 1); 0: none.
std::atomic<int> failingAllocation{0};
std::atomic<int> ringSizedAllocations{0};

void FailRingSizedAllocation(int n) {
  ringSizedAllocations = 0;
  failingAllocation = n;
}

bool FailsNow(std::size_t size) {
  return size == kRingBytes && failingAllocation.load() != 0 &&
         ++ringSizedAllocations == failingAllocation.load();
}

// For the whole program: with no allocation chosen it fails nothing.
const struct InstallRule {
  InstallRule() { test_support::FailAllocationsWhere(FailsNow); }
} installRule;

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
