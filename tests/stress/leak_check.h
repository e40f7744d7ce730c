// Threads and descriptors counted at one moment, and the check that the
// process is back to those counts later (within a generous bound, since
// threads end a little after they are joined).
#ifndef TESTS_STRESS_LEAK_CHECK_H
#define TESTS_STRESS_LEAK_CHECK_H

#include <string>

namespace stress {

class ProcessBaseline {
public:
  ProcessBaseline();
  // False with the counts when either stays above its baseline.
  bool Back(std::string* problem) const;

private:
  int threads_;
  int descriptors_;
};

} // namespace stress

#endif
