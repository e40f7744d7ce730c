/*
 * Loads the module with the dynamic linker and looks up its one entry point by name; it also finds
 * a default module path beside the running executable. Load must succeed before FindGetTheDriver
 * can return anything but null.
 */
#include "module_library.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace iomhost {

bool ModuleLibrary::Load(const std::string& path, std::string* reason) {
  // A bare name would make dlopen search the library path instead of the folder.
  std::string target = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes a missing symbol fail here, with a reason to print, and not later at a call.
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

std::string DefaultModulePath() {
  char self[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "qo_asio.iom";
  std::string path(self, static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "qo_asio.iom";
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace iomhost
