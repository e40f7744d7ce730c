// Allocations that fail inside the driver's entries: every entry still answers
// with one of its own statuses, StartAll and StopAll with IOM_OK, and no
// exception leaves the module. The failures are injected through the test
// support's replaced allocation (failing_allocation.h), which the module's
// layers are linked with; only allocations of the test thread fail.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "driver/driver.h"
#include "failing_allocation.h"
#include "virtual_card/virtual_card.h"

namespace {

// Allocations of this thread that still succeed; -1: all do.
thread_local int allocationsLeft = -1;

// The rule: fails once this thread's allocations are used up.
bool NoAllocationLeft(std::size_t) {
  if (allocationsLeft == 0) {
    return true;
  }
  if (allocationsLeft > 0) {
    --allocationsLeft;
  }
  return false;
}

// For the whole program: with no count set it fails nothing.
const struct InstallRule {
  InstallRule() { test_support::FailAllocationsWhere(NoAllocationLeft); }
} installRule;

constexpr int kMaxAllocations = 200;

bool HasNoEntry(const IOM_STREAM& block) {
  return block.pfnUnsupportedA == nullptr && block.pfnGetSource == nullptr &&
         block.pfnSetSource == nullptr && block.pfnSetParams == nullptr &&
         block.pfnGetInfo == nullptr && block.pfnUnsupportedB == nullptr &&
         block.pfnPlay == nullptr && block.pfnStop == nullptr;
}

// For n = 0, 1, ...: runs `entry(n)` with its n-th allocation failing, then
// `check(n, result)` with every allocation served again, until an entry makes
// fewer than n allocations. Only the entry runs with allocations failing: the
// test's own code and its checks allocate too.
template <typename Entry, typename Check> void WithEachAllocationFailing(Entry entry, Check check) {
  for (int n = 0; n < kMaxAllocations; ++n) {
    allocationsLeft = n;
    const auto result = entry(n);
    const bool allocatedLess = allocationsLeft > 0;
    allocationsLeft = -1;
    check(n, result);
    if (allocatedLess) {
      return;
    }
  }
  ADD_FAILURE() << "the entry allocates without end";
}

class AllocationFailure : public testing::Test {
protected:
  void SetUp() override {
    vcard_reset();
    vcard_set_stepped(1);
    ASSERT_EQ(driver.RescanDevices(), IOM_OK);
  }
  void TearDown() override {
    driver.StopAll(0);
    for (auto& block : blocks) driver.CloseStream(block.get());
    vcard_reset();
  }
  IOM_STREAM* NewBlock(int32_t kind) {
    blocks.push_back(std::make_unique<IOM_STREAM>());
    blocks.back()->kind = kind;
    return blocks.back().get();
  }

  CAsioDriver& driver = CAsioDriver::Instance();
  std::vector<std::unique_ptr<IOM_STREAM>> blocks;
};

TEST_F(AllocationFailure, OpenStreamAnswersNoMemoryAndLeavesTheBlockEmpty) {
  for (int32_t kind : {IOM_STREAM_CAPTURE, 1}) {
    std::vector<IOM_STREAM*> pool;
    for (int n = 0; n < kMaxAllocations; ++n) pool.push_back(NewBlock(kind));
    WithEachAllocationFailing([&](int n) { return driver.OpenStream(pool[n]); },
                              [&](int n, int32_t status) {
                                EXPECT_TRUE(status == IOM_OK || status == IOM_E_NOMEMORY) << status;
                                EXPECT_EQ(pool[n]->moduleStream != nullptr, status == IOM_OK);
                                if (status != IOM_OK) {
                                  EXPECT_TRUE(HasNoEntry(*pool[n])) << "allocation " << n;
                                }
                              });
  }
}

TEST_F(AllocationFailure, AttachStartAllAndStopAllNeverFail) {
  for (int32_t kind : {IOM_STREAM_CAPTURE, IOM_STREAM_CAPTURE, 1}) {
    IOM_STREAM* block = NewBlock(kind);
    ASSERT_EQ(driver.OpenStream(block), IOM_OK);
  }
  struct Results {
    int32_t attach[3];
    int32_t start;
    int32_t stop;
  };
  WithEachAllocationFailing(
      [&](int) {
        Results r{};
        for (int i = 0; i < 3; ++i) r.attach[i] = driver.AttachStream(blocks[i].get());
        r.start = driver.StartAll(0);
        r.stop = driver.StopAll(0);
        return r;
      },
      [&](int, const Results& r) {
        for (int32_t status : r.attach) EXPECT_TRUE(status == IOM_OK || status == IOM_E_INVALIDARG);
        EXPECT_EQ(r.start, IOM_OK);
        EXPECT_EQ(r.stop, IOM_OK);
      });
  // With no allocation served at all, every attach of a stream once is served
  // from the place reserved at open.
  allocationsLeft = 0;
  Results r{};
  for (int i = 0; i < 3; ++i) r.attach[i] = driver.AttachStream(blocks[i].get());
  r.start = driver.StartAll(0);
  r.stop = driver.StopAll(0);
  allocationsLeft = -1;
  for (int32_t status : r.attach) EXPECT_EQ(status, IOM_OK);
  EXPECT_EQ(r.start, IOM_OK);
  EXPECT_EQ(r.stop, IOM_OK);
}

TEST_F(AllocationFailure, RescanLeavesOutWhatItCannotAllocate) {
  const int32_t inputs = driver.InputDeviceCount();
  WithEachAllocationFailing([&](int) { return driver.RescanDevices(); },
                            [&](int, int32_t status) {
                              EXPECT_EQ(status, IOM_OK);
                              EXPECT_LE(driver.InputDeviceCount(), inputs);
                            });
  ASSERT_EQ(driver.RescanDevices(), IOM_OK);
  EXPECT_EQ(driver.InputDeviceCount(), inputs);
}

} // namespace
