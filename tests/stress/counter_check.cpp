#include "counter_check.h"

namespace stress {

void CounterCheck::AllowRestart() {
  allowedAt_.store(bytes_.load());
  restarts_.fetch_add(1);
}

bool CounterCheck::Deliver(const uint8_t* bytes, int32_t count, std::string* problem) {
  std::lock_guard<std::mutex> hold(mutex_);
  bool good = true;
  for (int32_t i = 0; i < count; ++i) {
    if (!half_) {
      low_ = bytes[i];
      half_ = true;
      continue;
    }
    half_ = false;
    // After a fault the check follows the bytes again, so that one fault
    // is told once.
    if (!Sample(static_cast<uint16_t>(low_ | bytes[i] << 8), good ? problem : nullptr)) {
      good = false;
    }
  }
  bytes_.fetch_add(static_cast<uint64_t>(count));
  return good;
}

bool CounterCheck::Sample(uint16_t value, std::string* problem) {
  auto taken = [this] {
    int32_t left = restarts_.load();
    while (left > 0 && !restarts_.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
  };
  bool good = true;
  std::string why;
  if (!seen_) {
    if (value != 0 || !taken()) {
      good = false;
      why = "the first captured sample is " + std::to_string(value) +
            (value != 0 ? ", not the counter's 0" : " before any Start");
    }
    seen_ = true;
  } else if (value != next_) {
    if (value == 0 && taken()) {
      // The channel was enabled again; what came out since it was allowed
      // may have shared the ring with the new sequence.
      const uint64_t allowed = allowedAt_.load();
      sinceStart_ = sampled_ > allowed ? sampled_ - allowed : 0;
    } else if (sinceStart_ >= kRingBytes) {
      gaps_.fetch_add(1);
    } else {
      good = false;
      why = "captured sample " + std::to_string(value) + " where " + std::to_string(next_) +
            " was due, after only " + std::to_string(sinceStart_) +
            " bytes since the sequence began (a full ring drops bytes only after 88,200)";
    }
  }
  if (!good && problem != nullptr) *problem = why;
  next_ = static_cast<uint16_t>(value + 1);
  sinceStart_ += 2;
  sampled_ += 2;
  return good;
}

} // namespace stress
