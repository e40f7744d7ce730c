/*
 * Picks the module's path by trying the sources in a fixed order and returning at the first that
 * applies, together with a phrase saying which it was.
 */
#include "session/module_location.h"

#include "system/file_system.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

// The installed module, relative to the folder of the installed iomhost; the
// install rules set it.
const char kInstalledModule[] = IOMHOST_INSTALLED_MODULE;

} // namespace

int LocateModule(const std::string& given, bool hasGiven, ModuleLocation* location) {
  if (hasGiven) {
    // hasGiven tells an empty --module value from an absent option, so the empty value is an error
    // and does not fall through to the defaults.
    if (given.empty()) return UsageError("", "--module needs the path of the module");
    *location = {given, "given with --module", ""};
    return kExitOk;
  }
  const std::string named = EnvironmentVariable(kModuleVariable);
  if (!named.empty()) {
    *location = {named, std::string("named by ") + kModuleVariable, ""};
    return kExitOk;
  }
  const std::string folder = ExecutableFolder();
  const std::string beside = folder + "qo_asio.iom";
  if (IsRegularFile(beside)) {
    *location = {beside, "beside iomhost", ""};
    return kExitOk;
  }
  const std::string installed = FullPath(folder + kInstalledModule);
  if (IsRegularFile(installed)) {
    *location = {installed, "the installed module", ""};
    return kExitOk;
  }
  return Fail(kExitModule, "no module found: neither beside iomhost (" + beside +
                               ") nor installed (" + installed +
                               "); give its path with --module PATH or in " + kModuleVariable);
}

} // namespace iomhost
