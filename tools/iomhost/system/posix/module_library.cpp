/*
 * Loads the module with dlopen and looks up its entry point and its ASIO library through the
 * handle that Load stores.
 */
#include "system/module_library.h"

#include <dlfcn.h>

namespace iomhost {

bool ModuleLibrary::Load(const std::string& path, std::string* reason) {
  // A bare name would make dlopen search the library path instead of the folder.
  std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved functions fail here, not at their first call.
  handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "dlopen failed";
    return false;
  }
  return true;
}

std::string ModuleLibrary::AsioLibraryPath() const {
  // dlsym also searches the module's dependencies, and dladdr then names the file that holds the
  // address found.
  void* used = handle_ != nullptr ? dlsym(handle_, "BASS_ASIO_Init") : nullptr;
  Dl_info info{};
  if (used == nullptr || dladdr(used, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

IOM_PFN_GET_THE_DRIVER ModuleLibrary::FindGetTheDriver() const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(dlsym(handle_, "GetTheDriver"));
}

} // namespace iomhost
