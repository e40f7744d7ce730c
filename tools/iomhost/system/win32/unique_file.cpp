#include "system/file_system.h"

#include <windows.h>

#include "system/win32/wide_text.h"

namespace iomhost {

std::string CreateUniqueFile(const std::string& extension) {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) return "";
  DWORD process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string path = Utf8FromWide(std::wstring(folder, length)) + "iomhost-" +
                       std::to_string(process) + "-" + std::to_string(GetTickCount() + attempt) +
                       extension;
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

} // namespace iomhost
