#include "system/card_library.h"

#include <windows.h>

#include "system/win32/wide_text.h"

namespace iomhost {

bool CardLibrary::Load(const std::string& path, std::string* reason) {
  // The altered search order finds what the library needs in its own folder.
  handle_ = reinterpret_cast<void*>(
      LoadLibraryExW(WideFromUtf8(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (handle_ == nullptr) {
    *reason = "the system cannot load it (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  if (GetProcAddress(static_cast<HMODULE>(handle_), "BASS_ASIO_Init") != nullptr) return true;
  *reason = "it is no ASIO library: it has no BASS_ASIO_Init export";
  return false;
}

bool CardLibrary::Serves(const ModuleLibrary&) const {
  // The module's import is bound to the loaded DLL of its name.
  return GetModuleHandleW(L"BASSASIO.dll") == static_cast<HMODULE>(handle_);
}

} // namespace iomhost
