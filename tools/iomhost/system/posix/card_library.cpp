#include "system/card_library.h"

#include <dlfcn.h>

namespace iomhost {

namespace {

// One of the functions every ASIO library exports and the module imports.
constexpr const char* kProbe = "BASS_ASIO_Init";

} // namespace

bool CardLibrary::Load(const std::string& path, std::string* reason) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "dlopen failed";
    return false;
  }
  if (dlsym(handle_, kProbe) != nullptr) return true;
  *reason = std::string("it is no ASIO library: it has no ") + kProbe + " export";
  return false;
}

bool CardLibrary::Serves(const ModuleLibrary& module) const {
  // dlsym on the module's handle searches the module and then what it
  // needs, in the order the loader bound them: the library its calls reach.
  void* used = module.Handle() != nullptr ? dlsym(module.Handle(), kProbe) : nullptr;
  return used != nullptr && used == dlsym(handle_, kProbe);
}

} // namespace iomhost
