// Allocations that fail on purpose, for tests of what the module does when
// memory runs out. A program that links `failing_allocation` has operator
// new and delete replaced, in every form the module uses: each allocation,
// on any thread, first asks the rule set here.
#ifndef TESTS_SUPPORT_FAILING_ALLOCATION_H
#define TESTS_SUPPORT_FAILING_ALLOCATION_H

#include <cstddef>

namespace test_support {

// True when the allocation of `size` bytes is to fail: the throwing forms
// then throw std::bad_alloc, the nothrow forms return null.
using AllocationRule = bool (*)(std::size_t size);

// From now on; null: every allocation is served.
void FailAllocationsWhere(AllocationRule rule);

} // namespace test_support

#endif
