// The ASIO library chosen with --card, loaded before the module so that the
// module's import of its ASIO library resolves to it: on Linux the loader
// reuses a loaded object of the SONAME the module needs (libbassasio.so), on
// Windows a loaded DLL of the base name it imports (BASSASIO.dll).
#ifndef IOMHOST_SYSTEM_CARD_LIBRARY_H
#define IOMHOST_SYSTEM_CARD_LIBRARY_H

#include <string>

#include "system/module_library.h"

namespace iomhost {

// Main thread only. Stays loaded until the process ends, as the module does.
class CardLibrary {
public:
  CardLibrary() = default;
  CardLibrary(const CardLibrary&) = delete;
  CardLibrary& operator=(const CardLibrary&) = delete;

  // False with the system's reason when the file cannot be loaded or is no
  // ASIO library. `path` is UTF-8 and absolute.
  bool Load(const std::string& path, std::string* reason);
  // After the module is loaded: whether its ASIO functions are this
  // library's, and not those of another one loaded beside it.
  bool Serves(const ModuleLibrary& module) const;

private:
  void* handle_ = nullptr;
};

} // namespace iomhost

#endif
