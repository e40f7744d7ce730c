// The open streams of the module, the active set of attached ones, and the
// walk of StartAll and StopAll through it.
//
// `activeInputs` and `activeOutputs` are in attach order and may hold a
// stream more than once. Every open stream has its place there reserved, so
// that an attach of it never allocates.
//
// A close may come at any time, also while a walk goes through the set. The
// walk takes one stream at a time out of the set under `lock`; once a close
// has returned, no walk reaches that stream again. A close during a walk
// leaves null in the set, which the walk drops as it ends.
//
// Threads: host threads. One walk at a time (the driver's lock keeps it so),
// and no attach during a walk. `lock` is held for a few list operations at a
// time, never across a step, a destruction or a wait, so a close waits for
// no other stream's step and may come from any host callback, the walked
// stream's own included; a close of the walked stream waits for its step.
//
// What a stream must have:
// - `bool OnWorkerThread() const`: the caller is the stream's worker.
// - `void Unbind()`: the stream lets go of its block and of the host; from
//   any thread, the stream's own worker included.
// - `void DestroyWhenWorkerEnds()`: called on the stream's worker after
//   Unbind; the worker destroys the stream as it ends.
// - its destructor: ends the stream as a close does, serving what was asked
//   of it first, and waits for its worker unless called on it.
#ifndef DRIVER_ACTIVE_SET_H
#define DRIVER_ACTIVE_SET_H

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace driver {

template <typename InputStream, typename OutputStream> class ActiveSet {
public:
  // Who destroys a closed stream.
  enum class Disposal {
    kNone,      // not a stream of this set: nothing was done
    kNow,       // the close, at once
    kByWalk,    // the walk that is starting or halting it, once that step is
                // over, while the close waits
    kByOwnWalk, // the same, closed from the stream's own callback, which
                // cannot wait and lets go of the host at once
    kByWorker   // its worker as it ends: closed from inside its own callback
  };

  // What Forget found, for Dispose.
  struct Closing {
    Disposal disposal = Disposal::kNone;
    InputStream* input = nullptr;
    OutputStream* output = nullptr;
    uint64_t step = 0; // the walk step a kByWalk disposal waits for
  };

  enum class Side { kNone, kInput, kOutput };

  ActiveSet() = default;
  ActiveSet(const ActiveSet&) = delete;
  ActiveSet& operator=(const ActiveSet&) = delete;

  // A stream just made is open; false when no memory was left, and the set
  // is as it was.
  template <typename Stream> bool Add(Stream* stream) {
    Lists<Stream> lists = ListsOf(stream);
    platform::ScopedLock hold(lock);
    try {
      lists.open.push_back(stream);
    } catch (const std::bad_alloc&) {
      return false;
    }
    try {
      lists.active.reserve(lists.open.size());
    } catch (const std::bad_alloc&) {
      lists.open.pop_back();
      return false;
    }
    return true;
  }

  // Which side's open streams hold `object`.
  Side Find(const void* object) {
    platform::ScopedLock hold(lock);
    if (Contains(openInputs, object)) {
      return Side::kInput;
    }
    if (Contains(openOutputs, object)) {
      return Side::kOutput;
    }
    return Side::kNone;
  }

  // Appends the open stream `object` to its active list. False when it was
  // closed meanwhile, or when it is attached more often than streams are
  // open and no place is left.
  template <typename Stream> bool Attach(const void* object) {
    Lists<Stream> lists = ListsOf(static_cast<Stream*>(nullptr));
    platform::ScopedLock hold(lock);
    const auto place = std::find(lists.open.begin(), lists.open.end(), object);
    if (place == lists.open.end()) {
      return false;
    }
    try {
      lists.active.push_back(*place);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Takes `object` out of the set and says who destroys it. Destroyed now,
  // or by the walk while the close waits, the stream halts as a destruction
  // does, its last delivery or report made before the close returns.
  // Destroyed later, it lets go of the block and of the host here.
  Closing Forget(const void* object) {
    platform::ScopedLock hold(lock);
    Closing closing;
    closing.disposal = ForgetIn(openInputs, activeInputs, object, &closing.input);
    if (closing.disposal == Disposal::kNone) {
      closing.disposal = ForgetIn(openOutputs, activeOutputs, object, &closing.output);
    }
    closing.step = walkSteps;
    return closing;
  }

  // Carries out what Forget decided. Holds no lock: a destruction waits for
  // the stream's worker, whose callback may close another stream meanwhile.
  void Dispose(const Closing& closing) {
    switch (closing.disposal) {
    case Disposal::kNone:
      return;
    case Disposal::kNow:
      delete closing.input;
      delete closing.output;
      return;
    case Disposal::kByWalk:
      // The step ends the stream as a destruction does, serving what was
      // asked of it first; the walk then destroys it.
      stepsDone.Await(closing.step);
      return;
    case Disposal::kByOwnWalk:
      // The walk destroys it once the step, inside which this close runs,
      // returns.
      return;
    case Disposal::kByWorker:
      return; // its worker destroys it as it ends
    }
  }

  // Calls `step` for each stream of the side's active list, from head to
  // tail, with the stream marked as the one being walked.
  template <typename Stream, typename Step> void Walk(Step step) {
    Lists<Stream> lists = ListsOf(static_cast<Stream*>(nullptr));
    for (size_t i = 0;; ++i) {
      Stream* stream = nullptr;
      {
        platform::ScopedLock hold(lock);
        while (i < lists.active.size() && lists.active[i] == nullptr) {
          ++i;
        }
        if (i == lists.active.size()) {
          lists.active.erase(std::remove(lists.active.begin(), lists.active.end(), nullptr),
                             lists.active.end());
          walkInProgress = false;
          return;
        }
        stream = lists.active[i];
        walkInProgress = true;
        walking = stream;
        walkingClosed = false;
        ++walkSteps;
      }
      step(*stream);
      // A close that comes until `walking` is cleared leaves the stream to
      // this walk; its step counts as done once the stream is destroyed.
      bool closed = false;
      {
        platform::ScopedLock hold(lock);
        closed = walkingClosed;
        walking = nullptr;
        walkingClosed = false;
        if (!closed) {
          EndStep();
        }
      }
      if (closed) {
        delete stream;
        platform::ScopedLock hold(lock);
        EndStep();
      }
    }
  }

  // Empties both active lists; the streams stay open.
  void ClearActive() {
    platform::ScopedLock hold(lock);
    activeInputs.clear();
    activeOutputs.clear();
  }

private:
  template <typename Stream> struct Lists {
    std::vector<Stream*>& open;
    std::vector<Stream*>& active;
  };
  Lists<InputStream> ListsOf(InputStream*) { return {openInputs, activeInputs}; }
  Lists<OutputStream> ListsOf(OutputStream*) { return {openOutputs, activeOutputs}; }

  template <typename Stream>
  static bool Contains(const std::vector<Stream*>& streams, const void* object) {
    return std::find(streams.begin(), streams.end(), object) != streams.end();
  }

  // Caller holds `lock`.
  template <typename Stream>
  Disposal ForgetIn(std::vector<Stream*>& open, std::vector<Stream*>& active, const void* object,
                    Stream** found) {
    const auto place = std::find(open.begin(), open.end(), object);
    if (place == open.end()) {
      return Disposal::kNone;
    }
    Stream* stream = *place;
    open.erase(place);
    if (walkInProgress) {
      std::replace(active.begin(), active.end(), stream, static_cast<Stream*>(nullptr));
    } else {
      active.erase(std::remove(active.begin(), active.end(), stream), active.end());
    }
    *found = stream;
    if (walking == stream) {
      walkingClosed = true;
      if (!stream->OnWorkerThread()) {
        return Disposal::kByWalk;
      }
      stream->Unbind();
      return Disposal::kByOwnWalk;
    }
    if (stream->OnWorkerThread()) {
      stream->Unbind();
      stream->DestroyWhenWorkerEnds();
      return Disposal::kByWorker;
    }
    return Disposal::kNow;
  }

  // Caller holds `lock`: the step begun last is over.
  void EndStep() { stepsDone.Advance(walkSteps); }

  platform::CriticalSection lock;
  std::vector<InputStream*> openInputs;
  std::vector<InputStream*> activeInputs;
  std::vector<OutputStream*> openOutputs;
  std::vector<OutputStream*> activeOutputs;
  // The stream a walk is starting or halting, and whether it was closed
  // meanwhile.
  const void* walking = nullptr;
  bool walkingClosed = false;
  bool walkInProgress = false;  // a close then leaves null in the active list
  uint64_t walkSteps = 0;       // steps begun, counted over every walk
  platform::Progress stepsDone; // steps over, their closed streams destroyed
};

} // namespace driver

#endif
