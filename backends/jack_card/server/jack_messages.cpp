/*
 * Prints JACK's errors and information through one shared function, which stays silent while the
 * count of live QuietJack objects is above zero.
 */
#include "server/jack_messages.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace jcard {
namespace {

// A count, not a flag: overlapping QuietJacks hold messages back until the last ends.
std::atomic<int> quiet{0};

void Show(const char* message) {
  if (quiet.load(std::memory_order_acquire) == 0) std::fprintf(stderr, "jack: %s\n", message);
}

} // namespace

void RouteJackMessages() {
  static std::once_flag routed;
  std::call_once(routed, [] {
    jack_set_error_function(&Show);
    jack_set_info_function(&Show);
  });
}

QuietJack::QuietJack() { quiet.fetch_add(1, std::memory_order_acq_rel); }
QuietJack::~QuietJack() { quiet.fetch_sub(1, std::memory_order_acq_rel); }

} // namespace jcard
