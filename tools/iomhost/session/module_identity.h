// The module's identity from its descriptor, as GetTheDriver filled it in.
// Pure functions of the copy: any thread.
#ifndef IOMHOST_SESSION_MODULE_IDENTITY_H
#define IOMHOST_SESSION_MODULE_IDENTITY_H

#include <string>

#include <iom/iom.h>

namespace iomhost {

// UTF-8 (text_encoding.h), up to its zero or the end of the field.
std::string ModuleName(const IOM_DRIVER& driver);
// The 36 characters of the GUID field.
std::string ModuleGuid(const IOM_DRIVER& driver);
// "0.1": the interface version the module answered with.
std::string ModuleVersion(const IOM_DRIVER& driver);

} // namespace iomhost

#endif
