// One run, from pfnStartAll to pfnStopAll, so that every way out of a
// command stops what it started. Main thread only: StopAll must never be
// called from a callback, since it waits for the workers that call them.
#ifndef IOMHOST_ACTIVE_RUN_H
#define IOMHOST_ACTIVE_RUN_H

#include <iom/iom.h>

namespace iomhost {

class ActiveRun {
public:
  // Starts every attached stream, then the device.
  explicit ActiveRun(IOM_DRIVER* driver) : driver_(driver) {
    driver_->pfnStartAll(driver_->driverContext, 0);
  }
  ~ActiveRun() { Stop(); }
  ActiveRun(const ActiveRun&) = delete;
  ActiveRun& operator=(const ActiveRun&) = delete;

  // Halts every attached stream and closes the device; once only.
  void Stop() {
    if (driver_ == nullptr) return;
    driver_->pfnStopAll(driver_->driverContext, 0);
    driver_ = nullptr;
  }

private:
  IOM_DRIVER* driver_;
};

} // namespace iomhost

#endif
