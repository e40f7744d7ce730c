/*
 * Turns the fixed-size fields of the module's descriptor into strings for display.
 */
#include "session/module_identity.h"

#include <cstring>

#include "system/text_encoding.h"

namespace iomhost {

std::string ModuleName(const IOM_DRIVER& driver) {
  // A name that fills its field has no terminating zero, so the search stops at the field's size.
  const void* end = std::memchr(driver.moduleName, '\0', sizeof driver.moduleName);
  size_t length = end != nullptr
                      ? static_cast<size_t>(static_cast<const char*>(end) - driver.moduleName)
                      : sizeof driver.moduleName;
  return DeviceTextToUtf8(std::string(driver.moduleName, length));
}

std::string ModuleGuid(const IOM_DRIVER& driver) {
  // Takes the full width of the field and looks for no terminator.
  return DeviceTextToUtf8(std::string(driver.moduleGuid, sizeof driver.moduleGuid));
}

std::string ModuleVersion(const IOM_DRIVER& driver) {
  return std::to_string(driver.moduleVersion[0]) + "." + std::to_string(driver.moduleVersion[1]);
}

} // namespace iomhost
