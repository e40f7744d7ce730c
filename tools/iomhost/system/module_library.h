// The module file, loaded at run time by path as any host loads it
// (dlopen/dlsym, LoadLibrary/GetProcAddress).
#ifndef IOMHOST_SYSTEM_MODULE_LIBRARY_H
#define IOMHOST_SYSTEM_MODULE_LIBRARY_H

#include <string>

#include <iom/iom.h>

namespace iomhost {

// Main thread only. The module stays loaded until the process ends: iomhost
// runs one command and exits, so unloading gains nothing, and the audio
// libraries the module pulls in keep state meant to live as long as the
// process (the virtual card never destroys its card).
class ModuleLibrary {
public:
  ModuleLibrary() = default;
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // False with the system's reason when the file cannot be loaded. `path`
  // is UTF-8.
  bool Load(const std::string& path, std::string* reason);
  // GetTheDriver by name; null when the library has no such export. Not by
  // ordinal: in a library that is not a module, ordinal 1 is some other
  // function, and calling it would crash instead of telling the user.
  IOM_PFN_GET_THE_DRIVER FindGetTheDriver() const;
  // The file of the ASIO library the module's imports resolved to; empty
  // when none can be told.
  std::string AsioLibraryPath() const;
  // The system's handle, for CardLibrary.
  void* Handle() const { return handle_; }

private:
  void* handle_ = nullptr;
};

} // namespace iomhost

#endif
