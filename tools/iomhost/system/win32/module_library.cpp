#include "system/module_library.h"

#include <windows.h>

#include <vector>

#include "system/file_system.h"
#include "system/win32/missing_library.h"
#include "system/win32/wide_text.h"

namespace iomhost {

namespace {

std::string LastErrorText() {
  DWORD code = GetLastError();
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string result;
  if (length != 0 && text != nullptr) {
    result = Utf8FromWide(std::wstring(text, length));
    while (!result.empty() &&
           (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
      result.pop_back();
    LocalFree(text);
  }
  return result + (result.empty() ? "" : " ") + "(error " + std::to_string(code) + ")";
}

} // namespace

bool ModuleLibrary::Load(const std::string& path, std::string* reason) {
  // With a full path and the altered search order, the module's own imports
  // (the audio libraries' DLLs) are found in the module's folder first.
  handle_ = reinterpret_cast<void*>(
      LoadLibraryExW(WideFromUtf8(FullPath(path)).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (handle_ == nullptr) {
    const DWORD code = GetLastError();
    *reason = LastErrorText();
    const std::vector<std::string> missing =
        code == ERROR_MOD_NOT_FOUND ? MissingLibraries(path) : std::vector<std::string>();
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i)
      names += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    if (!missing.empty())
      *reason = "it needs " + names + (missing.size() == 1 ? ", which is" : ", which are") +
                " neither in the module's folder nor on the DLL search path (PATH): " + *reason;
    return false;
  }
  return true;
}

std::string ModuleLibrary::AsioLibraryPath() const {
  HMODULE used = GetModuleHandleW(L"BASSASIO.dll");
  if (handle_ == nullptr || used == nullptr) return "";
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(used, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return "";
  return Utf8FromWide(std::wstring(path.data(), length));
}

IOM_PFN_GET_THE_DRIVER ModuleLibrary::FindGetTheDriver() const {
  if (handle_ == nullptr) return nullptr;
  FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle_), "GetTheDriver");
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(reinterpret_cast<void*>(entry));
}

} // namespace iomhost
