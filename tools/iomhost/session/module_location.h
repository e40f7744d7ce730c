// Which module file iomhost loads: the one given with --module, else the one
// that IOMHOST_MODULE names, else qo_asio.iom beside iomhost, else the one
// the install put in its library folder.
#ifndef IOMHOST_SESSION_MODULE_LOCATION_H
#define IOMHOST_SESSION_MODULE_LOCATION_H

#include <string>

namespace iomhost {

struct ModuleLocation {
  std::string path;
  std::string origin; // how it was chosen: "given with --module", "beside iomhost" ...
  std::string card;   // the value of --card, empty without it (card_choice.h)
};

// The environment variable that names the module when --module is not given.
constexpr const char* kModuleVariable = "IOMHOST_MODULE";

// Main thread. `given` is the value of --module, empty when absent. A path
// that was named (--module, IOMHOST_MODULE) is taken as it is, for Session
// to tell when it is missing; the two default places are tried in turn.
// kExitOk, or the error printed and its exit code returned.
int LocateModule(const std::string& given, bool hasGiven, ModuleLocation* location);

} // namespace iomhost

#endif
