// The main thread's model of the driver: the active set, the device of the
// run, and what StartAll and StopAll do to each stream. It makes the driver
// calls (attach, detach, StartAll, StopAll, rescan) with their results
// checked, and tells every thread what a stream's worker is through its
// incarnation.
//
// What it asserts about the device holds only while no library call is
// scripted to fail:
// - the attach that opens a run leaves the card's device open, also after a
//   run whose library calls failed, and so does the first attach after a
//   rescan during the run freed its device; the streams with a worker that
//   the next StartAll reaches then run again;
// - StartAll in an open run leaves the device running;
// - StopAll after a run leaves no device open; a rescan leaves none open and
//   lists the card's one device in each direction.
// A rescan may come during a run; with a fault armed it may list anything.
#ifndef TESTS_STRESS_RUN_MODEL_H
#define TESTS_STRESS_RUN_MODEL_H

#include <string>
#include <utility>
#include <vector>

#include "host_rig.h"

namespace stress {

class RunModel {
public:
  explicit RunModel(HostRig& rig) : rig_(rig) {}

  // Main thread.
  void Rescan();
  void Attach(int slot);
  void Detach(int slot);
  void StartAll();
  void StopAll();
  // Waits for the host threads first: no job runs while a fault is armed
  // that was chosen before it.
  void ArmFault(const char* function, int32_t skip, int32_t count);
  // The host threads idle: every stream's plays are checked, and with
  // `liveness` every live stream must deliver or finish a play in time.
  void Checkpoint(bool liveness);
  // Closes every block, waiting out the uses of callbacks.
  void CloseAll();

  // The open streams: slot and incarnation.
  std::vector<std::pair<int, Incarnation*>> OpenStreams();
  bool Attached(const Incarnation* inc) const;
  bool RunOpen() const { return device_ != kClosed; }

private:
  enum Device { kClosed, kOpen, kUnsure };

  bool WaitFor(const std::function<bool()>& condition);
  // What the card says of the slot's channel, for a liveness report.
  std::string CardState(int slot) const;

  HostRig& rig_;
  std::vector<Incarnation*> active_;
  Device device_ = kClosed;
  bool rescanned_ = false; // a rescan freed the run's device; no attach has opened it since
};

} // namespace stress

#endif
