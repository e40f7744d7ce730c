// The stress host and the fault matrix, as ctest runs them.
//
// Stress.SeedSet runs a fixed set of seeds in every preset. A failing run
// prints its seed and step; replay it with
//   IOM_STRESS_SEED=<seed> IOM_STRESS_STEPS=<steps> stress_host --gtest_filter=Stress.Replay
// Stress.Long (ctest label long) runs IOM_STRESS_SEEDS seeds (default 5) of
// IOM_STRESS_STEPS steps (default 20,000) when IOM_STRESS_LONG is set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crash_note.h"
#include "fault_matrix.h"
#include "figures.h"
#include "module_loader.h"
#include "stress_run.h"
#include "watchdog.h"

namespace {

// Three times the 10 s that a liveness wait allows, so that a single stalled stream can be
// reported by the model itself first.
constexpr int64_t kHangLimitMs = 30000;
constexpr uint64_t kSeedSet[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int64_t kSeedSetSteps = 400;

// An unset or empty variable gives the fallback. Base 0 accepts prefixes, so "0x10" is 16 and
// "010" is 8, and text without digits gives 0.
uint64_t FromEnvironment(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

class Stress : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal assertion in SetUp keeps the test body from running, so no test calls into a module
    // that did not load.
    ASSERT_TRUE(test_support::TheHost().module.Loaded()) << test_support::TheHost().module.Error();
    stress::InstallCrashNote();
  }
  void TearDown() override { std::printf("%s\n", stress::TheFigures().Text().c_str()); }

  static void RunSeeds(const std::vector<uint64_t>& seeds, int64_t steps) {
    stress::Watchdog watchdog(kHangLimitMs);
    for (uint64_t seed : seeds) {
      const stress::RunResult result = stress::RunSeed(seed, steps);
      // The assertion leaves this function, so the first failing seed ends the set and its message
      // is the one to replay.
      ASSERT_TRUE(result.passed) << result.failure << "\nreplay: IOM_STRESS_SEED=" << seed
                                 << " IOM_STRESS_STEPS=" << steps
                                 << " stress_host --gtest_filter=Stress.Replay";
    }
  }

  static void RunMatrix(stress::FaultPhase phase) {
    stress::Watchdog watchdog(kHangLimitMs);
    const stress::RunResult result = stress::RunFaultMatrix(phase);
    ASSERT_TRUE(result.passed) << result.failure;
  }
};

using FaultMatrix = Stress;

TEST_F(Stress, SeedSet) {
  RunSeeds(std::vector<uint64_t>(std::begin(kSeedSet), std::end(kSeedSet)), kSeedSetSteps);
}

TEST_F(Stress, Replay) {
  if (std::getenv("IOM_STRESS_SEED") == nullptr) GTEST_SKIP() << "IOM_STRESS_SEED is not set";
  // A failure beyond step 400 needs IOM_STRESS_STEPS as well, because the default stops there.
  RunSeeds({FromEnvironment("IOM_STRESS_SEED", 0)},
           static_cast<int64_t>(FromEnvironment("IOM_STRESS_STEPS", kSeedSetSteps)));
}

TEST_F(Stress, Long) {
  if (std::getenv("IOM_STRESS_LONG") == nullptr) GTEST_SKIP() << "IOM_STRESS_LONG is not set";
  const uint64_t count = FromEnvironment("IOM_STRESS_SEEDS", 5);
  const uint64_t first = FromEnvironment("IOM_STRESS_FIRST_SEED", 1000);
  std::vector<uint64_t> seeds;
  // Seeds are consecutive: the defaults give 1000 to 1004, apart from the fixed set of 1 to 8.
  for (uint64_t i = 0; i < count; ++i) seeds.push_back(first + i);
  RunSeeds(seeds, static_cast<int64_t>(FromEnvironment("IOM_STRESS_STEPS", 20000)));
}

// FaultMatrix is an alias of the Stress fixture, so these tests share its setup and figures but
// are listed under their own suite name.
TEST_F(FaultMatrix, DuringAttach) { RunMatrix(stress::FaultPhase::kAttach); }
TEST_F(FaultMatrix, DuringStartAll) { RunMatrix(stress::FaultPhase::kStartAll); }
TEST_F(FaultMatrix, DuringPlay) { RunMatrix(stress::FaultPhase::kPlay); }
TEST_F(FaultMatrix, DuringARescanInTheRun) { RunMatrix(stress::FaultPhase::kRescan); }

} // namespace
