// The names under which a fault can be scripted: every contract call of both
// libraries, and the harness's allocation failure.
#ifndef TESTS_STRESS_CONTRACT_CALLS_H
#define TESTS_STRESS_CONTRACT_CALLS_H

#include <cstddef>

namespace stress {

extern const char* const kContractCalls[];
extern const size_t kContractCallCount;

} // namespace stress

#endif
