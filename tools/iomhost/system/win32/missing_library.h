// Which DLL keeps a module from loading: Windows says only "module not
// found" (error 126), without naming the library it could not find. Win32
// only.
#ifndef IOMHOST_SYSTEM_WIN32_MISSING_LIBRARY_H
#define IOMHOST_SYSTEM_WIN32_MISSING_LIBRARY_H

#include <string>
#include <vector>

namespace iomhost {

// Main thread. The DLLs that the PE file at `path` (UTF-8), or a DLL it
// imports, imports and that are neither in the module's folder nor on the
// DLL search path; empty when every one is found or the file cannot be read.
std::vector<std::string> MissingLibraries(const std::string& path);

} // namespace iomhost

#endif
