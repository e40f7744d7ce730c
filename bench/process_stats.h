// What the kernel counts for this process: every thread's time on a CPU
// (/proc/self/task/*/schedstat), the resident set, and the calling thread's
// id and CPU time. Threads: any.
#ifndef BENCH_PROCESS_STATS_H
#define BENCH_PROCESS_STATS_H

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>

namespace bench {

using TaskTimes = std::map<pid_t, int64_t>; // thread id -> ns on a CPU so far

TaskTimes ReadTaskTimes();
int64_t ResidentBytes();
int64_t MonotonicNs();
int64_t ThreadCpuNs(); // the calling thread's
pid_t CurrentThreadId();

// The CPU time `threads` spent between two readings, in cores: seconds on a
// CPU per second of `seconds`. Threads missing from either reading count 0.
double Cores(const TaskTimes& before, const TaskTimes& after, const std::set<pid_t>& threads,
             double seconds);

} // namespace bench

#endif
