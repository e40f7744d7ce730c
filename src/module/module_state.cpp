/*
 * Keeps one current-state pointer per thread; each guard saves the previous value and restores it,
 * so nested guards unwind in order.
 */
#include "module/module_state.h"

namespace module {
namespace {
thread_local ModuleState* current = nullptr;
} // namespace

ModuleState& ThisModuleState() {
  static ModuleState state{"qo_asio"};
  return state;
}

ModuleState* CurrentModuleState() { return current; }

ModuleStateGuard::ModuleStateGuard() : previous_(current) { current = &ThisModuleState(); }

ModuleStateGuard::~ModuleStateGuard() { current = previous_; }

} // namespace module
