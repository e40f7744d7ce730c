// What the current thread is inside of: the plays it has called and not yet
// returned from, and the callbacks it is running. A report on a thread that
// is inside pfnPlay of the same stream is a report on the caller's thread; a
// report inside a report of the same stream is a nested one.
#ifndef TESTS_STRESS_THREAD_FRAMES_H
#define TESTS_STRESS_THREAD_FRAMES_H

#include <vector>

#include "incarnation.h"

namespace stress {

struct PlayFrame {
  Incarnation* inc;
  int callerReports;
  // Plays of the same stream asked for from inside its reports made in this
  // call: the call reports them too, after the report that asked.
  int deferred;
};

struct CallbackFrame {
  Incarnation* inc;
  bool report;            // a play report, else a capture delivery
  bool callerReport;      // a report made inside pfnPlay on this thread
  bool playAsked = false; // a play of the stream asked for from inside it was accepted
};

std::vector<PlayFrame>& PlayFrames();
std::vector<CallbackFrame>& CallbackFrames();

// The innermost callback frame of `inc` on this thread, or null.
CallbackFrame* InCallbackOf(const Incarnation* inc);

} // namespace stress

#endif
