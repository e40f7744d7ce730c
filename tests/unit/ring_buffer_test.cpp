// CRingBuffer: positions and counts at the wrap points, every byte once and in
// order against a simple model, and one producer with one consumer at full
// speed on two threads.
#include "capture/ring_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Bytes 0, 1, 2 ... in the order they were offered, wrapping at 251 so that
// the pattern never lines up with a power-of-two capacity.
uint8_t PatternByte(uint64_t index) { return static_cast<uint8_t>(index % 251); }

// -1 when equal, else the first index where the two differ.
long FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const auto where = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (where.first == a.end() && where.second == b.end()) return -1;
  return static_cast<long>(where.first - a.begin());
}

// Drives one ring with the pattern and checks each result against a queue.
class ModelledRing {
public:
  explicit ModelledRing(int32_t capacity) {
    EXPECT_EQ(ring.Create(capacity), 1);
    this->capacity = capacity;
  }

  // Returns what Write returned; checks the count, the bytes' places in
  // storage and the positions.
  int32_t Write(int32_t count) {
    std::vector<uint8_t> source(static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < source.size(); ++i) source[i] = PatternByte(offered + i);
    const int32_t before = ring.WritePosition();
    const int32_t expected = std::max(0, std::min(count, capacity - Held()));
    const int32_t stored = ring.Write(source.data(), count);
    EXPECT_EQ(stored, expected) << "write of " << count;
    source.resize(static_cast<size_t>(std::max(stored, 0)));
    std::vector<uint8_t> placed;
    for (int32_t i = 0; i < stored; ++i) placed.push_back(ring.Storage()[(before + i) % capacity]);
    EXPECT_EQ(FirstDifference(placed, source), -1) << "in storage, write at " << before;
    model.insert(model.end(), source.begin(), source.end());
    offered += source.size();
    CheckCounters();
    return stored;
  }

  // Returns what Read returned; checks the count and that the bytes are the
  // oldest held, in order, and that nothing past the count was written.
  int32_t Read(int32_t count) {
    std::vector<uint8_t> destination(static_cast<size_t>(std::max(count, 0)) + 1, 0xEE);
    const int32_t expected = std::max(0, std::min(count, Held()));
    const int32_t moved = ring.Read(destination.data(), count);
    EXPECT_EQ(moved, expected) << "read of " << count;
    const size_t n = std::min(static_cast<size_t>(std::max(moved, 0)), model.size());
    EXPECT_EQ(destination[n], 0xEE) << "written past the count";
    destination.resize(n);
    const std::vector<uint8_t> oldest(model.begin(), model.begin() + static_cast<ptrdiff_t>(n));
    EXPECT_EQ(FirstDifference(destination, oldest), -1) << "read of " << count;
    model.erase(model.begin(), model.begin() + static_cast<ptrdiff_t>(n));
    CheckCounters();
    return moved;
  }

  void CheckCounters() {
    EXPECT_EQ(ring.UsedCount(), Held());
    EXPECT_EQ(ring.FreeCount(), capacity - Held());
    EXPECT_GE(ring.WritePosition(), 0);
    EXPECT_LT(ring.WritePosition(), capacity);
    EXPECT_GE(ring.ReadPosition(), 0);
    EXPECT_LE(ring.ReadPosition(), capacity);
    EXPECT_EQ(ring.WritePosition(), (ring.ReadPosition() + Held()) % capacity);
  }

  int32_t Held() const { return static_cast<int32_t>(model.size()); }

  CRingBuffer ring;
  int32_t capacity = 0;

private:
  std::deque<uint8_t> model;
  uint64_t offered = 0;
};

enum class Op { kWrite, kRead };

struct Step {
  Op op;
  int32_t count;
  int32_t returns;
  int32_t writePos; // after the step
  int32_t readPos;  // after the step
};

struct WrapCase {
  std::string name;
  int32_t capacity;
  std::vector<Step> steps;
};

class RingWrap : public testing::TestWithParam<WrapCase> {};

TEST_P(RingWrap, PositionsCountsAndBytes) {
  const WrapCase& c = GetParam();
  ModelledRing ring(c.capacity);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    const int32_t result = step.op == Op::kWrite ? ring.Write(step.count) : ring.Read(step.count);
    EXPECT_EQ(result, step.returns);
    EXPECT_EQ(ring.ring.WritePosition(), step.writePos);
    EXPECT_EQ(ring.ring.ReadPosition(), step.readPos);
  }
}

const Op W = Op::kWrite;
const Op R = Op::kRead;

INSTANTIATE_TEST_SUITE_P(
    Cases, RingWrap,
    testing::Values(
        WrapCase{"WriteEndingAtEndOfStorageWrapsWritePosToZero",
                 10,
                 {{W, 6, 6, 6, 0}, {R, 6, 6, 6, 6}, {W, 4, 4, 0, 6}, {W, 2, 2, 2, 6}}},
        WrapCase{"ReadEndingAtEndOfStorageLeavesReadPosAtCapacity",
                 10,
                 {{W, 10, 10, 0, 0},
                  {R, 10, 10, 0, 10},
                  {W, 4, 4, 4, 10},
                  // An empty first piece, all bytes from the start of storage.
                  {R, 4, 4, 4, 4}}},
        WrapCase{"WriteAcrossTheEndSplitsAtIndexNine",
                 10,
                 {{W, 8, 8, 8, 0}, {R, 8, 8, 8, 8}, {W, 5, 5, 3, 8}, {R, 10, 5, 3, 3}}},
        WrapCase{"ReadAcrossTheEndTakesBothPieces",
                 10,
                 {{W, 7, 7, 7, 0}, {R, 7, 7, 7, 7}, {W, 9, 9, 6, 7}, {R, 9, 9, 6, 6}}},
        WrapCase{"WriteBeyondFreeSpaceStoresWhatFitsThenNothing",
                 10,
                 {{W, 7, 7, 7, 0}, {W, 5, 3, 0, 0}, {W, 1, 0, 0, 0}, {R, 10, 10, 0, 10}}},
        WrapCase{"ZeroAndNegativeCountsChangeNothing",
                 10,
                 {{R, 4, 0, 0, 0},
                  {W, 3, 3, 3, 0},
                  {W, 0, 0, 3, 0},
                  {R, 0, 0, 3, 0},
                  {W, -5, 0, 3, 0},
                  {R, -5, 0, 3, 0},
                  {R, 3, 3, 3, 3}}},
        WrapCase{
            "CapacityOneAlternates",
            1,
            {{W, 2, 1, 0, 0}, {W, 1, 0, 0, 0}, {R, 2, 1, 0, 1}, {W, 1, 1, 0, 1}, {R, 1, 1, 0, 1}}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST(RingBuffer, CreateEmptiesARingThatHoldsData) {
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(10), 1);
  const uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(ring.Write(bytes, 7), 7);
  uint8_t out[2];
  ASSERT_EQ(ring.Read(out, 2), 2);

  ASSERT_EQ(ring.Create(16), 1);
  EXPECT_EQ(ring.Capacity(), 16);
  EXPECT_EQ(ring.UsedCount(), 0);
  EXPECT_EQ(ring.FreeCount(), 16);
  EXPECT_EQ(ring.WritePosition(), 0);
  EXPECT_EQ(ring.ReadPosition(), 0);
  EXPECT_EQ(ring.Read(out, 2), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.Storage()) % 64, 0u) << "storage off a cache line";
}

TEST(RingBuffer, WithoutStorageStoresAndYieldsNothing) {
  CRingBuffer never;
  CRingBuffer failed;
  EXPECT_EQ(failed.Create(0), 0);
  for (CRingBuffer* ring : {&never, &failed}) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t out[4];
    EXPECT_EQ(ring->Capacity(), 0);
    EXPECT_EQ(ring->Write(bytes, 4), 0);
    EXPECT_EQ(ring->Read(out, 4), 0);
  }
}

// Random counts, mostly within what the ring can take, sometimes beyond, at
// capacities that make every position a wrap point sooner or later.
TEST(RingBuffer, RandomWritesAndReadsMatchAQueue) {
  for (int32_t capacity : {1, 2, 3, 10, 64, 1000, 88200}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    ModelledRing ring(capacity);
    std::mt19937 random(static_cast<uint32_t>(capacity) * 7919u);
    std::uniform_int_distribution<int32_t> count(0, capacity + capacity / 2 + 1);
    const int steps = capacity > 1000 ? 300 : 4000;
    for (int i = 0; i < steps && !testing::Test::HasFailure(); ++i) {
      if (random() % 2 == 0) {
        ring.Write(count(random));
      } else {
        ring.Read(count(random));
      }
    }
  }
}

// The capture ring at its real size: the producer offers random-sized blocks
// and retries what did not fit, the consumer reads random amounts; for a few
// seconds every byte must arrive once and in order.
TEST(RingBuffer, TwoThreadsMoveEveryByteOnceInOrder) {
  constexpr int32_t kCapacity = 88200;
  constexpr auto kRunFor = std::chrono::seconds(3);
  CRingBuffer ring;
  ASSERT_EQ(ring.Create(kCapacity), 1);

  std::atomic<bool> producing{true};
  std::atomic<uint64_t> produced{0};
  std::thread producer([&] {
    std::mt19937 random(1);
    std::vector<uint8_t> block(4096);
    uint64_t next = 0;
    const auto end = std::chrono::steady_clock::now() + kRunFor;
    while (std::chrono::steady_clock::now() < end) {
      const int32_t count = 1 + static_cast<int32_t>(random() % block.size());
      for (int32_t i = 0; i < count; ++i) block[static_cast<size_t>(i)] = PatternByte(next + i);
      int32_t done = 0;
      while (done < count) {
        done += ring.Write(block.data() + done, count - done);
      }
      next += static_cast<uint64_t>(count);
    }
    produced.store(next);
    producing.store(false);
  });

  std::mt19937 random(2);
  std::vector<uint8_t> block(8192);
  uint64_t received = 0;
  uint64_t misplaced = 0;
  for (;;) {
    const bool last = !producing.load();
    const int32_t count = 1 + static_cast<int32_t>(random() % block.size());
    for (int32_t n; (n = ring.Read(block.data(), count)) > 0;) {
      for (int32_t i = 0; i < n; ++i) {
        if (block[static_cast<size_t>(i)] != PatternByte(received + i)) ++misplaced;
      }
      received += static_cast<uint64_t>(n);
    }
    if (last) break;
  }
  producer.join();

  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(received, produced.load());
  EXPECT_GT(received, static_cast<uint64_t>(kCapacity));
  EXPECT_EQ(ring.UsedCount(), 0);
  EXPECT_EQ(ring.FreeCount(), kCapacity);
}

} // namespace
