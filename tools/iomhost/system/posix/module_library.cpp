#include "system/module_library.h"

#include <dlfcn.h>

namespace iomhost {

bool ModuleLibrary::Load(const std::string& path, std::string* reason) {
  // A bare name would make dlopen search the library path instead of the folder.
  std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* text = dlerror();
    *reason = text != nullptr ? text : "dlopen failed";
    return false;
  }
  return true;
}

IOM_PFN_GET_THE_DRIVER ModuleLibrary::FindGetTheDriver() const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(dlsym(handle_, "GetTheDriver"));
}

} // namespace iomhost
