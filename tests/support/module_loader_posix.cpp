/*
 * Wraps dlopen and dlsym; a failed load leaves the handle null and the reason in error_, and
 * lookups then return null.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace test_support {

LoadedModule::LoadedModule(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) error_ = dlerror();
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

IOM_PFN_GET_THE_DRIVER LoadedModule::ByName() const {
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(Symbol("GetTheDriver"));
}

IOM_PFN_GET_THE_DRIVER LoadedModule::ByOrdinal() const { return nullptr; }

void* LoadedModule::Symbol(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::string ModulePath() {
  char self[PATH_MAX];
  // readlink writes no terminator, so the path is built from its length.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  // "/a/b/test" gives "/a/b/qo_asio.iom"; an empty path gives the bare file name, as npos + 1 is
  // 0.
  return path.substr(0, path.rfind('/') + 1) + "qo_asio.iom";
}

} // namespace test_support
