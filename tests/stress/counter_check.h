// The check of one capture stream's bytes against the card's counter source:
// 16-bit samples 0, 1, 2 ... wrapping at 65,536, starting afresh at every
// enable of the channel.
//
// What the module may do to the sequence, and nothing else:
// - start it afresh at 0 after a Start that may have enabled the channel
//   (bytes left in the ring from the run before come first, in order);
// - drop bytes when the ring is full. The ring then held 88,200 bytes that
//   all come out before the gap: a gap is allowed only once that many bytes
//   have come out since the sequence began. A sequence begun afresh under a
//   running worker (a StartAll after a rescan during the run) shares the
//   ring with the bytes of the sequence before that had not come out yet;
//   those came out after the Start was allowed, and count too. While the ring stays full (a
//   clock stepped far ahead of the worker) gaps may then follow each other
//   closely: the bytes the ring held at one drop may hold the earlier gaps.
#ifndef TESTS_STRESS_COUNTER_CHECK_H
#define TESTS_STRESS_COUNTER_CHECK_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace stress {

class CounterCheck {
public:
  static constexpr uint64_t kRingBytes = 88200;

  // Main thread, before a StartAll that may enable the stream's channel.
  void AllowRestart();

  // The capture worker, for every delivery. False with the reason when the
  // bytes cannot be what the card sent.
  bool Deliver(const uint8_t* bytes, int32_t count, std::string* problem);

  // Any thread.
  uint64_t Bytes() const { return bytes_.load(); }
  uint64_t Gaps() const { return gaps_.load(); }

private:
  bool Sample(uint16_t value, std::string* problem);

  std::mutex mutex_; // uncontended: one worker delivers at a time
  std::atomic<int32_t> restarts_{0};
  std::atomic<uint64_t> allowedAt_{0}; // bytes out when the last restart was allowed
  uint64_t sampled_ = 0;               // bytes of whole samples checked
  bool seen_ = false;
  uint16_t next_ = 0;
  bool half_ = false;
  uint8_t low_ = 0;
  uint64_t sinceStart_ = 0; // bytes since the sequence began or began afresh
  std::atomic<uint64_t> bytes_{0};
  std::atomic<uint64_t> gaps_{0};
};

} // namespace stress

#endif
