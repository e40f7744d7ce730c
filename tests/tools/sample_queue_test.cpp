// The hand-off of captured samples from the module's worker to the writing
// main thread: order kept, a bounded room, a refusing target told.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "session/sample_queue.h"

namespace {

using iomhost::SampleQueue;
using iomhost::SampleSink;

// A target that appends what it is given to `got` and, once `refuse` is set, turns deliveries away
// without touching it. The tests read `got` only on the thread that drains.
class Collector : public SampleSink {
public:
  bool Consume(const int16_t* samples, size_t count) override {
    if (refuse) return false;
    got.insert(got.end(), samples, samples + count);
    return true;
  }
  std::vector<int16_t> got;
  bool refuse = false;
};

// Counts up from `from`, so that a lost, doubled or swapped sample shows as a break in the run.
// The cast folds values past 32767 back into 16 bits: 32768 becomes -32768.
std::vector<int16_t> Ramp(size_t count, int from) {
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(from + static_cast<int>(i));
  return samples;
}

TEST(SampleQueue, HandsOverInOrderWithinItsRoom) {
  SampleQueue queue(10);
  Collector target;
  EXPECT_TRUE(queue.DrainTo(&target)); // nothing queued
  EXPECT_TRUE(queue.Consume(Ramp(6, 0).data(), 6));
  // More than the room left is refused whole.
  EXPECT_FALSE(queue.Consume(Ramp(5, 6).data(), 5));
  // Starts at 6 again: 6 queued and 4 more fill the room of 10, and the refused five must have
  // left nothing behind.
  EXPECT_TRUE(queue.Consume(Ramp(4, 6).data(), 4));
  EXPECT_TRUE(queue.DrainTo(&target));
  EXPECT_EQ(target.got, Ramp(10, 0));
  // A drain frees the whole room again.
  EXPECT_TRUE(queue.Consume(Ramp(10, 10).data(), 10));
  EXPECT_TRUE(queue.DrainTo(&target));
  EXPECT_EQ(target.got, Ramp(20, 0));
  EXPECT_EQ(queue.Delivered(), 20u);
}

TEST(SampleQueue, ARefusingTargetIsToldAndNotCounted) {
  SampleQueue queue(10);
  Collector target;
  target.refuse = true;
  ASSERT_TRUE(queue.Consume(Ramp(3, 0).data(), 3));
  EXPECT_FALSE(queue.DrainTo(&target));
  EXPECT_EQ(queue.Delivered(), 0u);
}

TEST(SampleQueue, AWorkerAndAWriterTogetherLoseNothing) {
  constexpr size_t kDeliveries = 2000;
  constexpr size_t kEach = 64;
  SampleQueue queue(kEach * 16);
  Collector target;
  std::thread worker([&queue] {
    for (size_t delivery = 0; delivery < kDeliveries; ++delivery) {
      // The 2000 deliveries of 64 make 128000 values, so the ramp wraps, but the single expected
      // ramp goes through the same cast and the two still agree.
      const std::vector<int16_t> samples = Ramp(kEach, static_cast<int>(delivery * kEach));
      while (!queue.Consume(samples.data(), samples.size())) std::this_thread::yield();
    }
  });
  while (queue.Delivered() < kDeliveries * kEach) ASSERT_TRUE(queue.DrainTo(&target));
  worker.join();
  EXPECT_EQ(target.got, Ramp(kDeliveries * kEach, 0));
}

} // namespace
