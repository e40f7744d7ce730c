// One host's hold on the module: the library loaded, GetTheDriver accepted,
// the devices scanned and copied.
#ifndef IOMHOST_SESSION_SESSION_H
#define IOMHOST_SESSION_SESSION_H

#include <string>
#include <vector>

#include <iom/iom.h>

#include "session/card_choice.h"
#include "session/module_location.h"
#include "system/card_library.h"
#include "system/module_library.h"

namespace iomhost {

// Main thread only. Streams opened on the driver are stopped and closed
// before the session goes.
class Session {
public:
  // Loads the card that --card chose, then the module, and calls
  // GetTheDriver with interface version 0.1. On failure prints why and
  // returns the exit code, else kExitOk.
  int Load(const ModuleLocation& module);
  // Load, then rescan and copy the device records.
  int Open(const ModuleLocation& module);

  IOM_DRIVER* Driver() { return &driver_; }
  const IOM_DRIVER& Descriptor() const { return driver_; }
  const ModuleLocation& Module() const { return module_; }
  // The ASIO library the module runs on, as `iomhost devices` tells it.
  std::string CardText() const;
  std::string AsioLibraryPath() const { return library_.AsioLibraryPath(); }
  // The value of --card; empty without it.
  const std::string& CardGiven() const { return card_.given; }
  const std::vector<IOM_DEVICE>& Inputs() const { return inputs_; }
  const std::vector<IOM_DEVICE>& Outputs() const { return outputs_; }

  // The device a run opens: the first record of its direction. Print a
  // clear error and return kExitDevice when there is none.
  int RequireFirstInput(const IOM_DEVICE** device) const;
  int RequireFirstOutput(const IOM_DEVICE** device) const;

  // Open, then the device that a run of one stream opens: the first record
  // of `direction`, which must have `channel`.
  enum class Direction { kInput, kOutput };
  int OpenForChannel(const ModuleLocation& module, Direction direction, long channel,
                     const IOM_DEVICE** device);

private:
  int LoadCard();

  CardChoice card_;
  CardLibrary cardLibrary_;
  ModuleLibrary library_;
  IOM_DRIVER driver_{};
  ModuleLocation module_;
  std::vector<IOM_DEVICE> inputs_;
  std::vector<IOM_DEVICE> outputs_;
};

// Prints a clear error and returns kExitDevice when `channel` is not one of
// the record's channels; `direction` is "input" or "output".
int RequireChannel(const IOM_DEVICE& device, const char* direction, long channel);

} // namespace iomhost

#endif
