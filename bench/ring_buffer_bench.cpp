// The capture ring against its peers:
// - WriteReadPair: one write and one read of a block on one thread; two plain
//   memcpy of the same bytes are the floor.
// - Stream: a producer and a consumer pinned to two cores move 64 MiB through
//   the ring in blocks, as fast as each side can.
// - WriteLatency: the producer's write, timed alone, while a pinned consumer
//   drains the ring: the ASIO thread's view of the ring while the capture
//   worker empties it. The rings take turns in a fixed order, several samples
//   each per repetition.
//
// Every ring holds 88,200 bytes, one second of the capture stream, and every
// ring's storage starts on a 64-byte boundary (aligned_heap.c), so where a
// ring's storage falls decides nothing. Each ring is written through once
// before anything is timed: first-touch page faults are not ring costs.
#include <benchmark/benchmark.h>

#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/lockfree/spsc_queue.hpp>

#include "capture/ring_buffer.h"
#include "cpu_pinning.h"

namespace {

constexpr int kRingBytes = 88200;
constexpr uintptr_t kLineBytes = 64;

void RequireLineAligned(const void* storage, const char* ring) {
  if (reinterpret_cast<uintptr_t>(storage) % kLineBytes != 0) {
    std::fprintf(stderr, "%s: storage at %p is not 64-byte aligned\n", ring, storage);
    std::abort();
  }
}

// The same two calls for every ring: Write and Read return the bytes moved.
class CaptureRing {
public:
  static constexpr const char* kName = "CRingBuffer";
  CaptureRing() {
    ring_.Create(kRingBytes);
    RequireLineAligned(ring_.Storage(), kName);
  }
  int Write(const uint8_t* source, int n) { return ring_.Write(source, n); }
  int Read(uint8_t* destination, int n) { return ring_.Read(destination, n); }

private:
  CRingBuffer ring_;
};

class JackRing {
public:
  static constexpr const char* kName = "jack_ringbuffer";
  JackRing() : ring_(jack_ringbuffer_create(kRingBytes)) { RequireLineAligned(ring_->buf, kName); }
  ~JackRing() { jack_ringbuffer_free(ring_); }
  JackRing(const JackRing&) = delete;
  JackRing& operator=(const JackRing&) = delete;
  int Write(const uint8_t* source, int n) {
    return static_cast<int>(jack_ringbuffer_write(ring_, reinterpret_cast<const char*>(source),
                                                  static_cast<size_t>(n)));
  }
  int Read(uint8_t* destination, int n) {
    return static_cast<int>(
        jack_ringbuffer_read(ring_, reinterpret_cast<char*>(destination), static_cast<size_t>(n)));
  }

private:
  jack_ringbuffer_t* ring_;
};

// std::allocator, with the check that the queue's storage is aligned like
// the others'.
template <class T> struct CheckedAllocator {
  using value_type = T;
  CheckedAllocator() = default;
  template <class U> CheckedAllocator(const CheckedAllocator<U>&) {}
  T* allocate(size_t n) {
    T* storage = std::allocator<T>().allocate(n);
    RequireLineAligned(storage, "boost spsc_queue");
    return storage;
  }
  void deallocate(T* storage, size_t n) { std::allocator<T>().deallocate(storage, n); }
  template <class U> bool operator==(const CheckedAllocator<U>&) const { return true; }
  template <class U> bool operator!=(const CheckedAllocator<U>&) const { return false; }
};

class BoostRing {
public:
  static constexpr const char* kName = "boost_spsc";
  int Write(const uint8_t* source, int n) {
    return static_cast<int>(queue_.push(source, static_cast<size_t>(n)));
  }
  int Read(uint8_t* destination, int n) {
    return static_cast<int>(queue_.pop(destination, static_cast<size_t>(n)));
  }

private:
  boost::lockfree::spsc_queue<uint8_t, boost::lockfree::allocator<CheckedAllocator<uint8_t>>>
      queue_{kRingBytes};
};

// The floor: the bytes copied in and out of storage of the same size at
// advancing places, without any bookkeeping or wrap-around split.
class TwoMemcpy {
public:
  TwoMemcpy() { RequireLineAligned(storage_.data(), "two memcpy"); }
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

// The floor at the ring's own places: the same copies as CRingBuffer makes,
// split where the storage ends, with positions but no counters.
class TwoMemcpyAtRingPlaces {
public:
  TwoMemcpyAtRingPlaces() { RequireLineAligned(storage_.data(), "two memcpy at ring places"); }
  int Write(const uint8_t* source, int n) {
    position_ = Copy(source, n, position_, /*into=*/true);
    return n;
  }
  int Read(uint8_t* destination, int n) {
    readPosition_ = Copy(destination, n, readPosition_, /*into=*/false);
    return n;
  }

private:
  int Copy(const uint8_t* bytes, int n, int at, bool into) {
    const int first = std::min(n, kRingBytes - at);
    uint8_t* const place = storage_.data() + at;
    uint8_t* const outside = const_cast<uint8_t*>(bytes);
    if (into) {
      std::memcpy(place, bytes, static_cast<size_t>(first));
      std::memcpy(storage_.data(), bytes + first, static_cast<size_t>(n - first));
    } else {
      std::memcpy(outside, place, static_cast<size_t>(first));
      std::memcpy(outside + first, storage_.data(), static_cast<size_t>(n - first));
    }
    return at + n < kRingBytes ? at + n : n - first;
  }
  std::vector<uint8_t> storage_ = std::vector<uint8_t>(kRingBytes);
  int position_ = 0;
  int readPosition_ = 0;
};

std::vector<uint8_t> Block(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

// One lap of write+read pairs on the calling thread: every page of the
// storage is touched before the measurement.
template <class Ring>
void FirstLap(Ring& ring, const std::vector<uint8_t>& source, std::vector<uint8_t>& destination) {
  const int n = static_cast<int>(source.size());
  for (int moved = 0; moved < kRingBytes + n; moved += n) {
    ring.Write(source.data(), n);
    ring.Read(destination.data(), n);
  }
}

using SteadyClock = std::chrono::steady_clock;

double Nanoseconds(SteadyClock::duration duration) {
  return std::chrono::duration<double, std::nano>(duration).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Rings measured by turns: each slice is timed on its own, the rings follow
// one another in a fixed order, and each ring's figure is the median of its
// slices. A slow phase of a shared machine then falls on every ring alike,
// and the ratios between rings hold within one repetition.
struct Contender {
  std::string name;
  std::function<double()> slice; // ns per operation over one slice
  std::vector<double> slices;
};

std::map<std::string, double> Rotate(std::vector<Contender>& contenders, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    for (Contender& contender : contenders) contender.slices.push_back(contender.slice());
  }
  std::map<std::string, double> medians;
  for (const Contender& contender : contenders) medians[contender.name] = Median(contender.slices);
  return medians;
}

constexpr int kPairsPerSlice = 20000;
constexpr int kPairRounds = 31;

template <class Ring> Contender PairContender(const std::string& name, int n) {
  auto ring = std::make_shared<Ring>();
  auto source = std::make_shared<const std::vector<uint8_t>>(Block(static_cast<size_t>(n)));
  auto destination = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n));
  FirstLap(*ring, *source, *destination);
  return Contender{name,
                   [=] {
                     const SteadyClock::time_point begin = SteadyClock::now();
                     for (int i = 0; i < kPairsPerSlice; ++i) {
                       benchmark::DoNotOptimize(ring->Write(source->data(), n));
                       benchmark::DoNotOptimize(ring->Read(destination->data(), n));
                       benchmark::ClobberMemory();
                     }
                     return Nanoseconds(SteadyClock::now() - begin) / kPairsPerSlice;
                   },
                   {}};
}

// One write of n bytes then one read of n bytes, on one pinned thread: ns per
// pair for every ring and both floors, and each ring's ratio to them.
void WriteReadPair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  bench::ScopedPin pin(bench::ChooseCpus().producer);
  for (auto _ : state) {
    std::vector<Contender> contenders;
    contenders.push_back(PairContender<TwoMemcpy>("floor", n));
    contenders.push_back(PairContender<TwoMemcpyAtRingPlaces>("floor_at_ring_places", n));
    contenders.push_back(PairContender<CaptureRing>("cring", n));
    contenders.push_back(PairContender<JackRing>("jack", n));
    contenders.push_back(PairContender<BoostRing>("boost", n));
    const std::map<std::string, double> ns = Rotate(contenders, kPairRounds);
    for (const auto& [name, value] : ns) state.counters[name + "_ns"] = value;
    for (const char* ring : {"cring", "jack", "boost"}) {
      state.counters[std::string(ring) + "/floor"] = ns.at(ring) / ns.at("floor");
      state.counters[std::string(ring) + "/places"] = ns.at(ring) / ns.at("floor_at_ring_places");
    }
  }
  state.counters["pinned"] = pin.pinned() ? 1 : 0;
}

// 512: the card's default period; 2,048: one delivery; 1,001: an odd size
// that wraps at a different place on every lap.
BENCHMARK(WriteReadPair)
    ->Arg(512)
    ->Arg(2048)
    ->Arg(1001)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void SpinUntil(const std::atomic<int>& flag, int value) {
  while (flag.load(std::memory_order_acquire) != value) {
  }
}

constexpr int64_t kStreamSliceBytes = int64_t{16} << 20;
constexpr int kStreamRounds = 15;

// A producer on the benchmark's thread and a consumer on a thread of its own,
// each pinned to its own core. Blocks go in whole: what did not fit is
// offered again at once; the consumer asks for a block at a time and takes
// what is there. A slice runs from the consumer's start to its last byte;
// the consumer is started afresh for each slice, outside the time.
template <class Ring>
Contender StreamContender(const std::string& name, int n, const bench::CpuPair& cpus) {
  auto ring = std::make_shared<Ring>();
  auto source = std::make_shared<const std::vector<uint8_t>>(Block(static_cast<size_t>(n)));
  std::vector<uint8_t> scratch(static_cast<size_t>(n));
  FirstLap(*ring, *source, scratch);
  return Contender{name,
                   [=] {
                     std::atomic<int> phase{0}; // 1: the consumer is ready; 2: go
                     SteadyClock::time_point finished;
                     std::thread consumer([&] {
                       bench::ScopedPin consumerPin(cpus.consumer);
                       std::vector<uint8_t> sink(static_cast<size_t>(n));
                       phase.store(1, std::memory_order_release);
                       SpinUntil(phase, 2);
                       for (int64_t received = 0; received < kStreamSliceBytes;) {
                         received += ring->Read(sink.data(), n);
                       }
                       finished = SteadyClock::now();
                     });
                     SpinUntil(phase, 1);
                     const SteadyClock::time_point begin = SteadyClock::now();
                     phase.store(2, std::memory_order_release);
                     for (int64_t sent = 0; sent < kStreamSliceBytes; sent += n) {
                       for (int offset = 0; offset < n;) {
                         offset += ring->Write(source->data() + offset, n - offset);
                       }
                     }
                     consumer.join();
                     return Nanoseconds(finished - begin) /
                            static_cast<double>(kStreamSliceBytes / n);
                   },
                   {}};
}

// Two threads: ns per block for every ring, and the capture ring's ratio to
// each peer (below 1: ahead).
void Stream(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bench::CpuPair cpus = bench::ChooseCpus();
  bench::ScopedPin pin(cpus.producer);
  for (auto _ : state) {
    std::vector<Contender> contenders;
    contenders.push_back(StreamContender<CaptureRing>("cring", n, cpus));
    contenders.push_back(StreamContender<JackRing>("jack", n, cpus));
    contenders.push_back(StreamContender<BoostRing>("boost", n, cpus));
    const std::map<std::string, double> ns = Rotate(contenders, kStreamRounds);
    for (const auto& [name, value] : ns) state.counters[name + "_ns"] = value;
    state.counters["cring/jack"] = ns.at("cring") / ns.at("jack");
    state.counters["cring/boost"] = ns.at("cring") / ns.at("boost");
  }
  state.counters["pinned"] = pin.pinned() ? 1 : 0;
}
BENCHMARK(Stream)->Arg(512)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int kLatencyBlock = 512;
constexpr int kSampleWrites = 100000;
constexpr int kSamplesPerRing = 5;
// One write every 2 us: 256 MB/s, far more than a channel, far less than the
// consumer drains, so the ring is never full and every write stores all.
constexpr auto kWriteInterval = std::chrono::microseconds(2);

// One ring's writes over one repetition, and the p99.9 of each sample.
struct LatencyPool {
  std::vector<int64_t> nanoseconds;
  std::vector<int64_t> sampleP999;
  int64_t dropped = 0;
};

int64_t Percentile(const std::vector<int64_t>& sorted, double q) {
  return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
}

// One sample on a fresh ring: a consumer thread on its own core reads as fast
// as it can; after one untimed lap, kSampleWrites writes of 512 bytes are
// timed one by one, each with two clock reads (see ClockRead).
template <class Ring>
void LatencySample(const bench::CpuPair& cpus, const std::vector<uint8_t>& source,
                   LatencyPool* pool) {
  Ring ring;
  std::atomic<int> phase{0}; // 1: the consumer is ready; 2: stop
  std::thread consumer([&] {
    bench::ScopedPin pin(cpus.consumer);
    std::vector<uint8_t> sink(4096);
    phase.store(1, std::memory_order_release);
    while (phase.load(std::memory_order_relaxed) != 2) {
      benchmark::DoNotOptimize(ring.Read(sink.data(), static_cast<int>(sink.size())));
    }
  });
  SpinUntil(phase, 1);
  for (int64_t written = 0; written < kRingBytes + kLatencyBlock;) {
    written += ring.Write(source.data(), kLatencyBlock);
  }

  std::vector<int64_t> sample(kSampleWrites);
  int64_t dropped = 0;
  for (int i = 0; i < kSampleWrites; ++i) {
    const SteadyClock::time_point begin = SteadyClock::now();
    dropped += kLatencyBlock - ring.Write(source.data(), kLatencyBlock);
    const SteadyClock::time_point end = SteadyClock::now();
    sample[static_cast<size_t>(i)] =
        std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
    while (SteadyClock::now() - begin < kWriteInterval) {
    }
  }
  phase.store(2, std::memory_order_relaxed);
  consumer.join();

  pool->nanoseconds.insert(pool->nanoseconds.end(), sample.begin(), sample.end());
  std::sort(sample.begin(), sample.end());
  pool->sampleP999.push_back(Percentile(sample, 0.999));
  pool->dropped += dropped;
}

void ReportPool(benchmark::State& state, const std::string& ring, LatencyPool* pool) {
  std::sort(pool->nanoseconds.begin(), pool->nanoseconds.end());
  std::sort(pool->sampleP999.begin(), pool->sampleP999.end());
  state.counters[ring + "_p50"] = static_cast<double>(Percentile(pool->nanoseconds, 0.50));
  state.counters[ring + "_p99"] = static_cast<double>(Percentile(pool->nanoseconds, 0.99));
  state.counters[ring + "_p999"] = static_cast<double>(Percentile(pool->nanoseconds, 0.999));
  // The spread of p99.9 between the samples of this repetition.
  state.counters[ring + "_p999_lo"] = static_cast<double>(pool->sampleP999.front());
  state.counters[ring + "_p999_hi"] = static_cast<double>(pool->sampleP999.back());
  state.counters[ring + "_max"] = static_cast<double>(pool->nanoseconds.back());
  state.counters[ring + "_dropped"] = static_cast<double>(pool->dropped);
}

// The rings take turns, sample by sample, so that a slow phase of the
// machine falls on all of them alike.
void WriteLatency(benchmark::State& state) {
  const bench::CpuPair cpus = bench::ChooseCpus();
  bench::ScopedPin pin(cpus.producer);
  const std::vector<uint8_t> source = Block(kLatencyBlock);
  for (auto _ : state) {
    LatencyPool capture, jack, boost;
    for (LatencyPool* pool : {&capture, &jack, &boost}) {
      pool->nanoseconds.reserve(static_cast<size_t>(kSampleWrites) * kSamplesPerRing);
    }
    for (int round = 0; round < kSamplesPerRing; ++round) {
      LatencySample<CaptureRing>(cpus, source, &capture);
      LatencySample<JackRing>(cpus, source, &jack);
      LatencySample<BoostRing>(cpus, source, &boost);
    }
    ReportPool(state, "cring", &capture);
    ReportPool(state, "jack", &jack);
    ReportPool(state, "boost", &boost);
  }
  state.counters["pinned"] = pin.pinned() ? 1 : 0;
}
BENCHMARK(WriteLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the latency figures hold besides the write: two clock reads.
void ClockRead(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<int64_t> nanoseconds(kSampleWrites);
    for (int i = 0; i < kSampleWrites; ++i) {
      const SteadyClock::time_point begin = SteadyClock::now();
      const SteadyClock::time_point end = SteadyClock::now();
      nanoseconds[static_cast<size_t>(i)] =
          std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
    }
    std::sort(nanoseconds.begin(), nanoseconds.end());
    state.counters["p50_ns"] = static_cast<double>(Percentile(nanoseconds, 0.50));
    state.counters["p999_ns"] = static_cast<double>(Percentile(nanoseconds, 0.999));
  }
}
BENCHMARK(ClockRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
