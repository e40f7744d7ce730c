// The module's own per-thread state, made current for the length of every
// call that comes in from the host and restored on the way out, exceptions
// included. The host's state on its threads is never left changed.
#ifndef MODULE_MODULE_STATE_H
#define MODULE_MODULE_STATE_H

namespace module {

struct ModuleState {
  const char* name;
};

ModuleState& ThisModuleState();    // the module's state, set up at load
ModuleState* CurrentModuleState(); // the calling thread's current state (null before any)

class ModuleStateGuard {
public:
  ModuleStateGuard();
  ~ModuleStateGuard();
  ModuleStateGuard(const ModuleStateGuard&) = delete;
  ModuleStateGuard& operator=(const ModuleStateGuard&) = delete;

private:
  ModuleState* previous_;
};

} // namespace module

#endif
