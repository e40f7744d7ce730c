// The fault matrix: every contract call of both libraries failing in turn
// (its first call, a later call, every call), armed as the attaches, the
// StartAll or the plays of a run begin, or as a rescan comes during the run,
// after which the host attaches its blocks again and starts them. Many
// entries answer IOM_OK whatever fails, so each case checks that nothing
// crashed, hung or broke the model's rules, then a health run must pass on
// the same driver without a rescan (but for the one that follows a failed
// rescan), and threads and descriptors must be back to their count.
#ifndef TESTS_STRESS_FAULT_MATRIX_H
#define TESTS_STRESS_FAULT_MATRIX_H

#include "stress_run.h"

namespace stress {

enum class FaultPhase { kAttach, kStartAll, kPlay, kRescan };

// Main thread. Every call and mode, armed at one phase.
RunResult RunFaultMatrix(FaultPhase phase);

} // namespace stress

#endif
