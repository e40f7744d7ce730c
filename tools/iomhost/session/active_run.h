// One run, from pfnStartAll to pfnStopAll, so that every way out of a
// command stops what it started. Main thread only: StopAll must never be
// called from a callback, since it waits for the workers that call them.
#ifndef IOMHOST_SESSION_ACTIVE_RUN_H
#define IOMHOST_SESSION_ACTIVE_RUN_H

#include <iom/iom.h>

namespace iomhost {

// The second argument of pfnStartAll and pfnStopAll, which iom.h leaves unused.
constexpr int32_t kUnusedArgument = 0;

// Halts every attached stream and closes the device. Also what takes an
// attached stream out of the active set again when no run was started.
inline void StopAll(IOM_DRIVER* driver) {
  driver->pfnStopAll(driver->driverContext, kUnusedArgument);
}

class ActiveRun {
public:
  // Starts every attached stream, then the device.
  explicit ActiveRun(IOM_DRIVER* driver) : driver_(driver) {
    driver_->pfnStartAll(driver_->driverContext, kUnusedArgument);
  }
  ~ActiveRun() { Stop(); }
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;

  // StopAll, once only.
  void Stop() {
    if (driver_ == nullptr) return;
    StopAll(driver_);
    driver_ = nullptr;
  }

private:
  IOM_DRIVER* driver_;
};

} // namespace iomhost

#endif
