// The module-state guard around every host call: the module's state current
// inside, the caller's restored on every way out, per thread.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "module/module_state.h"

namespace module {
namespace {

// Checks that ModuleStateGuard makes ThisModuleState() current for its scope and puts the earlier
// state back however the scope ends. GuardedCall leaves in the way its argument selects and notes
// the state it saw in seenInside, which the parameterised test compares afterwards. The other
// cases nest two guards and use one on a second thread.
enum class Exit { kNormal, kEarly, kThrow };

// Kept outside the function because a call that throws returns no value to carry it.
ModuleState* seenInside = nullptr;

int GuardedCall(Exit exit) {
  ModuleStateGuard guard;
  seenInside = CurrentModuleState();
  if (exit == Exit::kEarly) {
    return 1;
  }
  if (exit == Exit::kThrow) {
    throw std::runtime_error("leaves the scope");
  }
  return 2;
}

class ModuleStateExitTest : public testing::TestWithParam<Exit> {};

TEST_P(ModuleStateExitTest, CurrentInsideRestoredOnEveryWayOut) {
  ModuleState* before = CurrentModuleState();
  // Were the module's state current already, a guard that restored nothing would pass the last
  // check unnoticed.
  ASSERT_NE(before, &ThisModuleState()) << "an earlier scope left the module's state current";
  seenInside = nullptr;
  if (GetParam() == Exit::kThrow) {
    EXPECT_THROW(GuardedCall(GetParam()), std::runtime_error);
  } else {
    GuardedCall(GetParam());
  }
  EXPECT_EQ(seenInside, &ThisModuleState());
  EXPECT_EQ(CurrentModuleState(), before);
}

INSTANTIATE_TEST_SUITE_P(Exits, ModuleStateExitTest,
                         testing::Values(Exit::kNormal, Exit::kEarly, Exit::kThrow));

TEST(ModuleStateTest, NestedGuardsRestoreInTurn) {
  ModuleState* before = CurrentModuleState();
  {
    ModuleStateGuard outer;
    EXPECT_EQ(CurrentModuleState(), &ThisModuleState());
    {
      ModuleStateGuard inner;
      EXPECT_EQ(CurrentModuleState(), &ThisModuleState());
    }
    EXPECT_EQ(CurrentModuleState(), &ThisModuleState())
        << "the inner guard restored past the outer one";
  }
  EXPECT_EQ(CurrentModuleState(), before);
}

TEST(ModuleStateTest, StateIsPerThread) {
  ModuleStateGuard guard;
  // Starts as a non-null state, so the null expected below can come only from the other thread's
  // read.
  ModuleState* onOtherThread = &ThisModuleState();
  ModuleState* insideOther = nullptr;
  std::thread other([&] {
    onOtherThread = CurrentModuleState();
    ModuleStateGuard own;
    insideOther = CurrentModuleState();
  });
  other.join();
  EXPECT_EQ(onOtherThread, nullptr);
  EXPECT_EQ(insideOther, &ThisModuleState());
  EXPECT_EQ(CurrentModuleState(), &ThisModuleState());
}

} // namespace
} // namespace module
