// `iomhost --version`: the tool's version on the first line, as help2man
// reads it, then the module's version, GUID and name from its descriptor and
// the path it was loaded from.
#ifndef IOMHOST_COMMANDS_VERSION_REPORT_H
#define IOMHOST_COMMANDS_VERSION_REPORT_H

#include "session/module_location.h"

namespace iomhost {

// Main thread. `module` null when none was found (the reason is already
// told): the tool's version alone, and kExitModule. Else kExitOk, or the
// exit code of a module that cannot be loaded.
int ReportVersion(const ModuleLocation* module);

} // namespace iomhost

#endif
