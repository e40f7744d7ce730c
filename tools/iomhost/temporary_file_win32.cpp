/*
 * Makes an empty file under a new name in the temporary folder and returns its path, or an empty
 * string on failure.
 */
#include "temporary_file.h"

#include <windows.h>

namespace iomhost {

std::string CreateTemporaryFile(const std::string& extension) {
  char folder[MAX_PATH];
  DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder) return "";
  DWORD process = GetCurrentProcessId();
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string path = std::string(folder, length) + "iomhost-" + std::to_string(process) + "-" +
                       std::to_string(GetTickCount() + attempt) + extension;
    // CREATE_NEW tests for the name and creates the file in one step, so two processes cannot both
    // get it.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    // Only a taken name is worth another attempt.
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return "";
  }
  return "";
}

} // namespace iomhost
