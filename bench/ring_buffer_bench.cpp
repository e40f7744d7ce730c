// The capture ring against its peers: write+read pairs of one block on one
// thread (two plain memcpy of the same bytes are the floor), and the
// producer's write latency while a consumer drains on another thread, as the
// ASIO thread and the capture worker use it.
//
// Every ring holds 88,200 bytes, one second of the capture stream.
#include <benchmark/benchmark.h>

#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <boost/lockfree/spsc_queue.hpp>

#include "capture/ring_buffer.h"

namespace {

constexpr int kRingBytes = 88200;

// The same two calls for every ring: Write and Read return the bytes moved.
class CaptureRing {
public:
  CaptureRing() { ring_.Create(kRingBytes); }
  int Write(const uint8_t* source, int n) { return ring_.Write(source, n); }
  int Read(uint8_t* destination, int n) { return ring_.Read(destination, n); }

private:
  CRingBuffer ring_;
};

class JackRing {
public:
  JackRing() : ring_(jack_ringbuffer_create(kRingBytes)) {}
  ~JackRing() { jack_ringbuffer_free(ring_); }
  JackRing(const JackRing&) = delete;
  JackRing& operator=(const JackRing&) = delete;
  int Write(const uint8_t* source, int n) {
    return static_cast<int>(
        jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(source), static_cast<size_t>(n)));
  }
  int Read(uint8_t* destination, int n) {
    return static_cast<int>(
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(destination), static_cast<size_t>(n)));
  }

private:
  jack_ringbuffer_t* ring_;
};

class BoostRing {
public:
  int Write(const uint8_t* source, int n) {
    return static_cast<int>(queue_.push(source, static_cast<size_t>(n)));
  }
  int Read(uint8_t* destination, int n) {
    return static_cast<int>(queue_.pop(destination, static_cast<size_t>(n)));
  }

private:
  boost::lockfree::spsc_queue<uint8_t> queue_{kRingBytes};
};

// The floor: the bytes copied in and out of storage of the same size at
// advancing places, without any bookkeeping or wrap-around split.
class TwoMemcpy {
public:
  int Write(const uint8_t* source, int n) {
    if (next_ + n > kRingBytes) next_ = 0;
    std::memcpy(storage_.data() + next_, source, static_cast<size_t>(n));
    last_ = next_;
    next_ += n;
    return n;
  }
  int Read(uint8_t* destination, int n) {
    std::memcpy(destination, storage_.data() + last_, static_cast<size_t>(n));
    return n;
  }

private:
  std::vector<uint8_t> storage_ = std::vector<uint8_t>(kRingBytes);
  int next_ = 0;
  int last_ = 0;
};

std::vector<uint8_t> Block(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

template <class Ring>
void WriteReadPair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Ring ring;
  const std::vector<uint8_t> source = Block(static_cast<size_t>(n));
  std::vector<uint8_t> destination(static_cast<size_t>(n));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ring.Write(source.data(), n));
    benchmark::DoNotOptimize(ring.Read(destination.data(), n));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n);
}

// 512: the card's default period; 2,048: one delivery; 1,001: an odd size
// that wraps at a different place on every lap.
#define PAIR_SIZES ->Arg(512)->Arg(2048)->Arg(1001)
BENCHMARK_TEMPLATE(WriteReadPair, TwoMemcpy) PAIR_SIZES;
BENCHMARK_TEMPLATE(WriteReadPair, CaptureRing) PAIR_SIZES;
BENCHMARK_TEMPLATE(WriteReadPair, JackRing) PAIR_SIZES;
BENCHMARK_TEMPLATE(WriteReadPair, BoostRing) PAIR_SIZES;

using SteadyClock = std::chrono::steady_clock;

constexpr int kLatencyWrites = 500000;
constexpr int kLatencyBlock = 512;
// One write every 2 us: 256 MB/s, far more than a channel, far less than the
// consumer drains, so the ring is never full and every write stores all.
constexpr auto kWriteInterval = std::chrono::microseconds(2);

void ReportPercentiles(benchmark::State& state, std::vector<int64_t>* nanoseconds) {
  std::sort(nanoseconds->begin(), nanoseconds->end());
  auto at = [&](double q) {
    const auto index = static_cast<size_t>(q * static_cast<double>(nanoseconds->size() - 1));
    return static_cast<double>((*nanoseconds)[index]);
  };
  state.counters["p50_ns"] = at(0.50);
  state.counters["p99_ns"] = at(0.99);
  state.counters["p999_ns"] = at(0.999);
  state.counters["max_ns"] = static_cast<double>(nanoseconds->back());
}

// Each write of 512 bytes timed alone while a consumer thread reads as fast
// as it can; the times include one clock read (see ClockRead).
template <class Ring>
void WriteLatency(benchmark::State& state) {
  for (auto _ : state) {
    Ring ring;
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
      std::vector<uint8_t> sink(4096);
      while (!stop.load(std::memory_order_relaxed)) {
        benchmark::DoNotOptimize(ring.Read(sink.data(), static_cast<int>(sink.size())));
      }
    });
    const std::vector<uint8_t> source = Block(kLatencyBlock);
    std::vector<int64_t> nanoseconds(kLatencyWrites);
    int64_t dropped = 0;
    for (int i = 0; i < kLatencyWrites; ++i) {
      const auto begin = SteadyClock::now();
      dropped += kLatencyBlock - ring.Write(source.data(), kLatencyBlock);
      const auto end = SteadyClock::now();
      nanoseconds[static_cast<size_t>(i)] =
          std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
      while (SteadyClock::now() - begin < kWriteInterval) {
      }
    }
    stop.store(true);
    consumer.join();
    ReportPercentiles(state, &nanoseconds);
    state.counters["dropped_bytes"] = static_cast<double>(dropped);
  }
}

BENCHMARK_TEMPLATE(WriteLatency, CaptureRing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WriteLatency, JackRing)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(WriteLatency, BoostRing)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the latency figures hold besides the write: two clock reads.
void ClockRead(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int64_t> nanoseconds(kLatencyWrites);
    for (int i = 0; i < kLatencyWrites; ++i) {
      const auto begin = SteadyClock::now();
      const auto end = SteadyClock::now();
      nanoseconds[static_cast<size_t>(i)] =
          std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
    }
    ReportPercentiles(state, &nanoseconds);
  }
}
BENCHMARK(ClockRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
