/*
 * Wraps LoadLibraryA and GetProcAddress; a failed load leaves the handle null and the system's
 * error number in error_, and lookups then return null.
 */
#include "module_loader.h"

#include <windows.h>

namespace test_support {

LoadedModule::LoadedModule(const std::string& path) {
  handle_ = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
  if (handle_ == nullptr) error_ = "LoadLibraryA failed: " + std::to_string(GetLastError());
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

IOM_PFN_GET_THE_DRIVER LoadedModule::ByName() const {
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(Symbol("GetTheDriver"));
}

// MAKEINTRESOURCEA(1) passes the ordinal in place of a name pointer, so this finds the export even
// if its name is wrong.
IOM_PFN_GET_THE_DRIVER LoadedModule::ByOrdinal() const {
  if (handle_ == nullptr) return nullptr;
  void* entry =
      reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(1)));
  return reinterpret_cast<IOM_PFN_GET_THE_DRIVER>(entry);
}

void* LoadedModule::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string ModulePath() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  // Either slash ends the folder; when the call above fails, n is 0 and the bare file name
  // remains.
  return path.substr(0, path.find_last_of("\\/") + 1) + "qo_asio.iom";
}

} // namespace test_support
