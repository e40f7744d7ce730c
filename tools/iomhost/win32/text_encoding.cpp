#include "text_encoding.h"

#include <windows.h>

#include "wide_text.h"

namespace iomhost {

std::string DeviceTextToUtf8(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return std::string();
  std::wstring wide(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, &wide[0], needed);
  return Utf8FromWide(wide);
}

} // namespace iomhost
