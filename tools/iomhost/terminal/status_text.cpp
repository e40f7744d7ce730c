#include "terminal/status_text.h"

#include <cstdio>

#include <iom/iom.h>

namespace iomhost {

std::string StatusText(int32_t status) {
  const char* name = nullptr;
  switch (status) {
  case IOM_OK:
    name = "IOM_OK";
    break;
  case IOM_E_FAIL:
    name = "IOM_E_FAIL";
    break;
  case IOM_E_NOMEMORY:
    name = "IOM_E_NOMEMORY";
    break;
  case IOM_E_INVALIDARG:
    name = "IOM_E_INVALIDARG";
    break;
  case IOM_E_NODEVICE:
    name = "IOM_E_NODEVICE";
    break;
  case IOM_E_VERSION:
    name = "IOM_E_VERSION";
    break;
  case IOM_E_NOTSUPPORTED:
    name = "IOM_E_NOTSUPPORTED";
    break;
  case IOM_E_TOOLONG:
    name = "IOM_E_TOOLONG";
    break;
  default:
    break;
  }
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(status));
  return name != nullptr ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

} // namespace iomhost
