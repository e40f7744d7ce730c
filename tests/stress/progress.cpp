/*
 * Keeps the current run and step as ready-made text. SetRun and SetStep format it under the mutex
 * into the buffer that is not current and then switch the index. Where copies the current text
 * under the same mutex, while WhereForCrash hands out the buffer itself without taking a lock.
 */
#include "progress.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace stress {

namespace {

std::mutex mutex;
std::string label;
uint64_t seed = 0;
std::atomic<int64_t> step{0};

// Two buffers, so that a crash handler never reads one being written.
char crashText[2][256] = {"before the first run", "before the first run"};
std::atomic<int> crashCurrent{0};

void Publish() {
  // With index 0 current, the text goes to buffer 1, and the store at the end shows it only once
  // complete.
  const int next = 1 - crashCurrent.load();
  std::snprintf(crashText[next], sizeof crashText[next], "%s (seed %llu) step %lld", label.c_str(),
                static_cast<unsigned long long>(seed), static_cast<long long>(step.load()));
  crashCurrent.store(next);
}

} // namespace

void SetRun(uint64_t runSeed, const std::string& runLabel) {
  std::lock_guard<std::mutex> hold(mutex);
  seed = runSeed;
  label = runLabel;
  step.store(0);
  Publish();
}

void SetStep(int64_t runStep) {
  std::lock_guard<std::mutex> hold(mutex);
  step.store(runStep);
  Publish();
}

void Trace(const std::string& what) {
  static const bool tracing = std::getenv("IOM_STRESS_TRACE") != nullptr;
  if (!tracing) return;
  std::fprintf(stderr, "trace %s: %s\n", Where().c_str(), what.c_str());
}

std::string Where() {
  std::lock_guard<std::mutex> hold(mutex);
  return crashText[crashCurrent.load()];
}

const char* WhereForCrash() { return crashText[crashCurrent.load()]; }

} // namespace stress
