/*
 * Loads the module as a Windows DLL, finds its entry function and works out paths for it. Load has
 * to succeed first, because FindGetTheDriver looks in the handle that Load stored and returns null
 * without one.
 */
#include "module_library.h"

#include <windows.h>

namespace iomhost {

namespace {

std::string LastErrorText() {
  // Read before anything else, since a later system call may overwrite it. The system allocates
  // the message text, which is why LocalFree releases it below.
  DWORD code = GetLastError();
  char* text = nullptr;
  DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) {
    result.assign(text, length);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
      result.pop_back();
    LocalFree(text);
  }
  return result + (result.empty() ? "" : " ") + "(error " + std::to_string(code) + ")";
}

std::string FullPath(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // A length of at least the buffer's size means that the path did not fit, so the original is
  // returned, as on failure.
  if (length == 0 || length >= sizeof full) return path;
  return std::string(full, length);
}

} // namespace

bool ModuleLibrary::Load(const std::string& path, std::string* reason) {
  // With a full path and the altered search order, the module's own imports
  // (the audio libraries' DLLs) are found in the module's folder first.
  handle_ =
      reinterpret_cast<void*>(LoadLibraryExA(FullPath(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (handle_ == nullptr) {
    *reason = LastErrorText();
    return false;
  }
  return true;
}

IOM_PFN_GET_THE_DRIVER ModuleLibrary::FindGetTheDriver() const {
  if (handle_ == nullptr) return nullptr;
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle_), "GetTheDriver");
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(reinterpret_cast<void*>(entry));
}

std::string DefaultModulePath() {
  char self[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  if (length == 0 || length >= sizeof self) return "qo_asio.iom";
  std::string path(self, length);
  // Keeps the executable's folder with its separator: C:\host\iomhost.exe gives
  // C:\host\qo_asio.iom. Without a separator, npos + 1 wraps to 0 and the bare name remains.
  return path.substr(0, path.find_last_of("\\/") + 1) + "qo_asio.iom";
}

bool IsRegularFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

} // namespace iomhost
