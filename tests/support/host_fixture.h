// A host driving the module through its driver table, on the virtual card:
// the table's calls with their results checked, and the blocks the host
// owns. TearDown stops everything, closes every block and resets the card.
// Every method runs on the test thread.
//
// Kept in the header: the card's functions then resolve in the test program
// itself, whatever order it names its libraries in.
#ifndef TESTS_SUPPORT_HOST_FIXTURE_H
#define TESTS_SUPPORT_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <iom/iom.h>

#include "module_loader.h"
#include "virtual_card/virtual_card.h"

namespace test_support {

class HostFixture : public ::testing::Test {
protected:
  void TearDown() override {
    // A module that did not load left the table empty, and nothing was opened.
    if (Driver().pfnStopAll != nullptr) {
      Driver().pfnStopAll(Context(), 0);
      for (auto& block : blocks_) Driver().pfnCloseStream(Context(), block.get());
    }
    vcard_reset();
  }

  static IOM_DRIVER& Driver() { return TheHost().driver; }
  static void* Context() { return Driver().driverContext; }

  // A block of `kind`, zeroed, or filled with `fill` apart from the fields a
  // host must set; kept until the fixture ends and closed at TearDown.
  IOM_STREAM* NewBlock(int32_t kind, uint8_t fill = 0) {
    auto block = std::make_unique<IOM_STREAM>();
    std::memset(block.get(), fill, sizeof(IOM_STREAM));
    block->kind = kind;
    block->moduleStream = nullptr;
    blocks_.push_back(std::move(block));
    return blocks_.back().get();
  }

  void OpenStream(IOM_STREAM* block) {
    EXPECT_EQ(Driver().pfnOpenStream(Context(), block), IOM_OK);
  }
  void Attach(IOM_STREAM* block) { EXPECT_EQ(Driver().pfnAttachStream(Context(), block), IOM_OK); }
  void StartAll() { EXPECT_EQ(Driver().pfnStartAll(Context(), 0), IOM_OK); }
  void StopAll() { EXPECT_EQ(Driver().pfnStopAll(Context(), 0), IOM_OK); }
  void Close(IOM_STREAM* block) { Driver().pfnCloseStream(Context(), block); }

  // The card's clock runs only when the test steps it.
  static void Stepped() { vcard_set_stepped(1); }
  static void Step(int32_t periods) { ASSERT_EQ(vcard_step(periods), periods); }

private:
  std::vector<std::unique_ptr<IOM_STREAM>> blocks_;
};

} // namespace test_support

#endif
