/*
 * Loads the module from the program's own folder once, fills its driver table through GetTheDriver
 * and hands out that same table on later calls.
 */
#include "module_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

IOM_DRIVER& LoadModule() {
  static IOM_DRIVER driver{};
  // A filled pfnStartAll marks the module as loaded, so a second call neither opens it nor asks
  // for the table again.
  if (driver.pfnStartAll != nullptr) return driver;
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink writes no terminator, so the string is built from the returned length.
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  path = path.substr(0, path.rfind('/') + 1) + "qo_asio.iom";
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    std::exit(1);
  }
  auto get = reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(dlsym(module, "GetTheDriver"));
  driver.hostVersion[0] = 0;
  driver.hostVersion[1] = 1;
  if (get == nullptr || get(&driver) != IOM_OK) {
    std::fprintf(stderr, "%s refused the host\n", path.c_str());
    std::exit(1);
  }
  return driver; // the module stays loaded until the program ends
}

} // namespace bench
