/*
 * Loads the module on first use; if GetTheDriver is not found, nothing fills the table.
 */
#include <gtest/gtest.h>

#include "module_loader.h"

namespace test_support {

Host::Host() {
  driver.hostVersion[0] = 0;
  driver.hostVersion[1] = 1;
  if (auto get = module.ByName()) get(&driver);
}

Host& TheHost() {
  static Host host;
  return host;
}

} // namespace test_support
