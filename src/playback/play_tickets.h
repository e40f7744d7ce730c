// Play requests counted between host threads and a playback worker.
//
// Each accepted play takes a ticket, the next number of the plays asked for;
// the worker, as it begins a play, notes how many it serves, and as it ends
// the play advances the count of finished plays to them. A waiting
// request returns once the count has reached its ticket, so the end of its
// own play releases it even when a later request interrupted that play. The
// end of the worker finishes every ticket.
//
// Threads: host threads request and wait, the worker begins and finishes.
// One lock guards the plays asked for and the worker's life; it is held only
// for a few stores and the signals passed in, never across a wait. The count
// of finished plays locks itself and is advanced under that lock.
#ifndef PLAYBACK_PLAY_TICKETS_H
#define PLAYBACK_PLAY_TICKETS_H

#include <cstdint>

#include "platform/platform.h"

namespace playback {

class PlayTickets {
public:
  enum class Request { kAccepted, kNoWorker, kDeferred };

  PlayTickets() = default;
  PlayTickets(const PlayTickets&) = delete;
  PlayTickets& operator=(const PlayTickets&) = delete;

  bool Valid() const { return finished_.Valid(); } // false when out of memory

  // Host thread, before the worker starts: requests are served from now on.
  void Open();
  // Host thread: a halt or destruction has asked the worker to end.
  void BeginHalt();
  // Any thread: the block is closed; nothing more is served or reported.
  void Close();

  // Host thread. kAccepted: `signal` has run under the lock and `ticket` is
  // the play's. kNoWorker: nothing serves requests. kDeferred: asked for from
  // inside one of the stream's own reports while nothing serves requests or
  // a halt has begun: the play is reported once that report returns, so that
  // a host that plays again from every report neither holds up the halt nor
  // recurses. An ask from inside a report while a play accepted before the
  // halt has not begun joins that play.
  template <typename Signal> Request Take(bool fromOwnReport, uint64_t* ticket, Signal&& signal) {
    platform::ScopedLock hold(lock_);
    if ((!alive_ || halting_) && fromOwnReport) {
      if (alive_ && requested_ != begun_) {
        *ticket = requested_;
        return Request::kAccepted;
      }
      return Request::kDeferred;
    }
    if (!alive_) {
      return Request::kNoWorker;
    }
    *ticket = ++requested_;
    signal();
    return Request::kAccepted;
  }

  // Any thread: runs `signal` under the lock when a worker serves requests.
  template <typename Signal> void IfServed(Signal&& signal) {
    platform::ScopedLock hold(lock_);
    if (alive_) {
      signal();
    }
  }

  // Worker: a play begins; `reset` runs under the lock, together with the
  // requests the play serves, so that a request that comes later ends this
  // play rather than being cleared by it. Returns the count served.
  template <typename Reset> uint64_t Begin(Reset&& reset) {
    platform::ScopedLock hold(lock_);
    reset();
    begun_ = requested_;
    return requested_;
  }

  // Worker: the play that began with `served` has ended. False when the
  // block is closed: the play is not reported.
  bool Finish(uint64_t served);

  enum class Retirement {
    kOncePlaysServed, // refused while a play request waits to be served
    kForced           // the worker cannot serve any more
  };
  // The worker as it ends, or a host thread whose worker never started. Later
  // plays find no worker, and every play still awaited is released. Unless
  // forced or closed, refuses while a play request waits to be served, so
  // that every accepted play is carried out and reported.
  bool Retire(Retirement retirement);

  // Host thread: until the play of `ticket` has ended.
  void Wait(uint64_t ticket) { finished_.Await(ticket); }

private:
  platform::CriticalSection lock_;
  uint64_t requested_ = 0;      // plays asked for, since construction
  uint64_t begun_ = 0;          // of them, those a play has begun to serve
  platform::Progress finished_; // plays done, since construction
  bool alive_ = false;          // a worker serves requests
  bool halting_ = false;        // the worker has been asked to end
  bool closed_ = false;         // the block is closed
};

} // namespace playback

#endif
