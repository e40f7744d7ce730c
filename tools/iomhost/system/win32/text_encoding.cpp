#include "system/text_encoding.h"

#include <windows.h>

#include "system/win32/wide_text.h"

namespace iomhost {

std::string DeviceTextToUtf8(const std::string& bytes) {
  return Utf8FromWide(WideFromCodePage(bytes, CP_ACP));
}

} // namespace iomhost
