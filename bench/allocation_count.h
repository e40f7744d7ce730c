// Heap allocations counted per thread, by replacing malloc and its kin in the
// benchmark program (allocation_count.c): every library in the process,
// libsndfile and libstdc++ included, allocates through them.
#ifndef BENCH_ALLOCATION_COUNT_H
#define BENCH_ALLOCATION_COUNT_H

#include <sys/types.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Allocations made so far by the thread `tid` (its latest incarnation when
// the id was reused); 0 for a thread that never allocated.
uint64_t allocation_count(pid_t tid);

#ifdef __cplusplus
}
#endif

#endif
