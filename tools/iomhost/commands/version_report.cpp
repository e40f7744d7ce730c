/*
 * Writes the tool's own version before it touches the module, so that this line appears even when
 * the module is absent or fails to load.
 */
#include "commands/version_report.h"

#include "session/module_identity.h"
#include "session/session.h"
#include "system/console.h"
#include "terminal/exit_codes.h"

namespace iomhost {

namespace {

// Set by the build from the project's version.
const char kToolVersion[] = IOMHOST_VERSION;

} // namespace

int ReportVersion(const ModuleLocation* module) {
  WriteStandardOutputText(std::string("iomhost ") + kToolVersion + "\n");
  // No module still counts as a failure in the exit code, although a version was printed.
  if (module == nullptr) return kExitModule;
  Session session;
  const int code = session.Load(*module);
  if (code != kExitOk) return code;
  // A reference obtained from the session, so it is used up before session goes out of scope.
  const IOM_DRIVER& driver = session.Descriptor();
  WriteStandardOutputText("module: " + ModuleName(driver) + ", interface version " +
                          ModuleVersion(driver) + ", GUID " + ModuleGuid(driver) +
                          "\nloaded from: " + module->path + " (" + module->origin + ")\n");
  return kExitOk;
}

} // namespace iomhost
