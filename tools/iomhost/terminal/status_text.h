// Status codes of the module in words, for messages. Any thread.
#ifndef IOMHOST_TERMINAL_STATUS_TEXT_H
#define IOMHOST_TERMINAL_STATUS_TEXT_H

#include <cstdint>
#include <string>

namespace iomhost {

// "IOM_E_VERSION (0x60000)"; an unknown value as hexadecimal alone.
std::string StatusText(int32_t status);

} // namespace iomhost

#endif
