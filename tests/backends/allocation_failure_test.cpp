// An allocation that fails inside one of our libraries' C functions: the
// function returns its failure value, changes nothing, and the next call
// works. The harness's allocation fault throws std::bad_alloc where the
// library allocates, as a full heap would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "asio_contract.h"
#include "decoder/decoder_control.h"
#include "decoder_contract.h"
#include "harness/harness.h"
#include "journal.h"
#include "virtual_card/virtual_card.h"
#include "wav_file.h"

namespace {

// Makes each library call twice, with an allocation fault set only before the first, to show that
// a failure is reported, changes nothing and does not outlast the call. A case pairs the call with
// its failure value and a check of the state it would have changed. The fixture resets the card
// and the decoder around each test, so those checks can compare with fixed values.
struct AllocationCase {
  const char* name;
  std::function<int64_t()> call;
  int64_t failed;                  // the function's failure value
  std::function<bool()> unchanged; // after the failed call
  bool contract;                   // a contract function, journalled with its result
};

void PrintTo(const AllocationCase& c, std::ostream* out) { *out << c.name; }

std::string wavPath;

// Asks for indexes 0, 1, 2 and so on until one is refused, so the count is the first index without
// a device. The vcard_add_device case relies on this being 1 after a reset.
int32_t Devices() {
  int32_t count = 0;
  ASIO_DEVICE_INFO info{};
  while (BASS_ASIO_GetDeviceInfo(static_cast<uint32_t>(count), &info) != 0) ++count;
  return count;
}

int64_t AddDevice() {
  VCARD_DEVICE_CONFIG config{};
  config.name = "Spare";
  config.inputs = 2;
  config.outputs = 2;
  return vcard_add_device(&config);
}

class AllocationFailure : public ::testing::TestWithParam<AllocationCase> {
protected:
  static void SetUpTestSuite() {
    wavPath = test_support::TempPath("allocation.wav");
    ASSERT_TRUE(test_support::WriteWav16(wavPath, 44100, 1, std::vector<int16_t>(64, 100)));
  }
  static void TearDownTestSuite() { std::remove(wavPath.c_str()); }

  void SetUp() override {
    vcard_reset();
    decoder_reset();
    test_support::ClearJournal();
  }
  void TearDown() override {
    vcard_reset();
    decoder_reset();
  }
};

TEST_P(AllocationFailure, TheCallFailsWithItsFailureValueAndChangesNothing) {
  const AllocationCase& c = GetParam();
  harness_fault_set(HARNESS_FAULT_ALLOCATION, 0, 1);
  EXPECT_EQ(c.call(), c.failed);
  // Taken before unchanged() runs, so that library calls made there cannot add to the lines
  // checked below.
  const std::vector<std::string> lines = test_support::JournalLines();
  EXPECT_TRUE(c.unchanged());
  if (c.contract) {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(std::string(c.name) + "(", 0), 0u) << lines[0];
    // Compares the last four characters, so a contract case fits here only if its failure value is
    // 0.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), " = 0") << lines[0];
  } else {
    EXPECT_TRUE(lines.empty());
  }
  // The fault is not cleared in between, so this passes only if the first call used it up.
  // TearDown resets what this call leaves open.
  EXPECT_NE(c.call(), c.failed) << "the next allocation succeeds";
}

INSTANTIATE_TEST_SUITE_P(
    Boundary, AllocationFailure,
    ::testing::Values(AllocationCase{"BASS_ASIO_Init", [] { return BASS_ASIO_Init(0); }, 0,
                                     [] { return vcard_open_device() == -1; }, true},
                      AllocationCase{"BASS_StreamCreateFile",
                                     [] {
                                       // wavPath is read when the call runs; it is still empty
                                       // when the cases are built, before SetUpTestSuite.
                                       return BASS_StreamCreateFile(0, wavPath.c_str(), 0, 0,
                                                                    DECODER_STREAM_FLAGS);
                                     },
                                     0, [] { return decoder_open_streams() == 0; }, true},
                      AllocationCase{"vcard_add_device", AddDevice, -1,
                                     [] { return Devices() == 1; }, false}),
    [](const ::testing::TestParamInfo<AllocationCase>& info) {
      return std::string(info.param.name);
    });

} // namespace
