// A decode stream over sources of the test's own, with the read-ahead on and
// off: the same samples either way, across rewinds, seeks, short and failing
// reads (also reads whose data depends on the size asked for) and the end of
// the data; no read of the source on the caller's thread while the ring is
// ahead; a slow read that holds up only the read-ahead; a stream freed while
// the read-ahead reads its source. Reads for real-time callers, which give
// what the ring holds: short counts while the source stalls, nothing skipped,
// the samples missed counted and reported at most once a second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "decoder/audio_source.h"
#include "decoder/decoder_stream.h"
#include "decoder/read_ahead.h"

namespace {

using decoder_library::AudioSource;
using decoder_library::DecoderStream;
using decoder_library::ReadAhead;
using ShortRead = DecoderStream::ShortRead;
using Bytes = std::vector<uint8_t>;

constexpr auto kBound = std::chrono::seconds(30);
constexpr uint64_t kNever = UINT64_MAX;

// What a source did, kept by the test beyond the source's end.
struct SourceLog {
  std::mutex lock;
  std::condition_variable changed;
  bool gateOpen = true; // closed: each read waits at the gate
  int atGate = 0;
  int readsInProgress = 0;
  std::thread::id watched; // reads made on this thread are counted
  int watchedReads = 0;
  int reads = 0;
  bool destroyed = false;
  bool destroyedDuringRead = false;

  void SetGate(bool open) {
    std::lock_guard<std::mutex> hold(lock);
    gateOpen = open;
    changed.notify_all();
  }
  void Watch(std::thread::id thread) {
    std::lock_guard<std::mutex> hold(lock);
    watched = thread;
    watchedReads = 0;
  }
  int WatchedReads() {
    std::lock_guard<std::mutex> hold(lock);
    return watchedReads;
  }
  bool WaitAtGate(int readers) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kBound, [&] { return atGate == readers; });
  }
};

struct Shape {
  uint32_t rate;
  uint32_t channels;
  uint64_t frames;
  size_t maxPerRead; // a read gives at most this many frames
  uint64_t failAt;   // a read starting here fails (gives 0) once after each seek before it
  // Instead: a read that would reach past failAt gives 0 and its frames are
  // lost, once after each seek before it, as libsndfile's MPEG reader does at
  // a bad frame. Where the data ends then depends on the sizes asked for.
  bool lossyFail = false;
};

// Frame `f`, channel `c`: a value exactly on the 16-bit grid, different from
// its neighbours.
int32_t Level(uint64_t f, uint32_t c) {
  return static_cast<int32_t>((f * 7919 + c * 104729) % 65536) - 32768;
}

class TestSource final : public AudioSource {
public:
  TestSource(const Shape& shape, std::shared_ptr<SourceLog> log)
      : shape_(shape), log_(std::move(log)) {}
  ~TestSource() override {
    std::lock_guard<std::mutex> hold(log_->lock);
    log_->destroyed = true;
    if (log_->readsInProgress > 0) log_->destroyedDuringRead = true;
  }

  uint32_t Rate() const override { return shape_.rate; }
  uint32_t Channels() const override { return shape_.channels; }

  size_t Read(float* samples, size_t frames) override {
    {
      std::unique_lock<std::mutex> hold(log_->lock);
      ++log_->reads;
      if (std::this_thread::get_id() == log_->watched) ++log_->watchedReads;
      ++log_->readsInProgress;
      ++log_->atGate;
      log_->changed.notify_all();
      log_->changed.wait(hold, [&] { return log_->gateOpen; });
      --log_->atGate;
    }
    size_t got = 0;
    const uint64_t most = std::min<uint64_t>(
        {frames, shape_.maxPerRead, shape_.frames - std::min(next_, shape_.frames)});
    if (shape_.lossyFail && failArmed_ && next_ < shape_.failAt && next_ + most > shape_.failAt) {
      failArmed_ = false;
      next_ += most;
    } else if (!shape_.lossyFail && next_ == shape_.failAt && failArmed_) {
      failArmed_ = false;
    } else {
      const uint64_t stop = !shape_.lossyFail && next_ < shape_.failAt
                                ? std::min(shape_.frames, shape_.failAt)
                                : shape_.frames;
      for (; got < frames && got < shape_.maxPerRead && next_ < stop; ++got, ++next_)
        for (uint32_t c = 0; c < shape_.channels; ++c)
          samples[got * shape_.channels + c] = static_cast<float>(Level(next_, c)) / 32768.0f;
    }
    std::lock_guard<std::mutex> hold(log_->lock);
    --log_->readsInProgress;
    return got;
  }

  bool Seek(uint64_t frame) override {
    if (frame > shape_.frames) return false;
    next_ = frame;
    failArmed_ = frame <= shape_.failAt;
    return true;
  }

private:
  const Shape shape_;
  const std::shared_ptr<SourceLog> log_;
  uint64_t next_ = 0;
  bool failArmed_ = true;
};

Bytes Take(DecoderStream& stream, uint32_t bytes, uint32_t* result) {
  Bytes buffer(bytes);
  *result = stream.Read(buffer.data(), bytes);
  buffer.resize(std::min(*result, bytes));
  return buffer;
}

std::vector<int16_t> Samples(const Bytes& bytes) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  return out;
}

std::vector<int16_t> MonoLevels(uint64_t from, uint64_t count) {
  std::vector<int16_t> out;
  for (uint64_t f = from; f < from + count; ++f) out.push_back(static_cast<int16_t>(Level(f, 0)));
  return out;
}

class DecoderStreamTest : public ::testing::Test {
protected:
  std::unique_ptr<DecoderStream>
  Stream(const Shape& shape, uint32_t aheadMilliseconds,
         std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>(),
         ShortRead shortRead = ShortRead::kWaitForTheRest) {
    return DecoderStream::Create(std::make_unique<TestSource>(shape, std::move(log)), &readAhead_,
                                 aheadMilliseconds, shortRead, "test");
  }

  // Waits until the read-ahead has put `samples` in the ring.
  static bool WaitBuffered(const DecoderStream& stream, size_t samples) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (stream.Buffered() < samples) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  ReadAhead readAhead_; // outlives every stream of a test
};

TEST_F(DecoderStreamTest, ReadAheadDeliversWhatDirectReadsDeliverByteForByte) {
  struct Case {
    const char* name;
    Shape shape;
    uint32_t aheadMilliseconds;
  };
  const Case cases[] = {
      {"mono, longer than the ring", {44100, 1, 200000, SIZE_MAX, kNever}, 300},
      {"stereo, all of it in the ring", {8000, 2, 3000, SIZE_MAX, kNever}, 300},
      {"six channels, short reads", {48000, 6, 100000, 1000, kNever}, 300},
      {"a read fails midway", {44100, 1, 150000, SIZE_MAX, 70001}, 300},
      {"ten seconds ahead", {1000, 1, 20000, 700, kNever}, 10000},
      {"a ring smaller than a step", {96000, 3, 50000, SIZE_MAX, kNever}, 1},
      {"short reads, a read past a bad frame loses all",
       {44100, 2, 150000, 1000, 70500, true},
       300},
  };
  const uint32_t lengths[] = {0, 1, 2, 3, 333, 2048, 4096, 8190, 65536, 1 << 20};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<DecoderStream> ahead = Stream(c.shape, c.aheadMilliseconds);
    std::unique_ptr<DecoderStream> direct = Stream(c.shape, 0);
    ASSERT_NE(ahead, nullptr);
    ASSERT_NE(direct, nullptr);
    std::mt19937 random(7);
    for (int op = 0; op < 400; ++op) {
      SCOPED_TRACE(op);
      const uint32_t pick = random() % 20;
      if (pick < 12) {
        const uint32_t bytes = lengths[random() % (sizeof lengths / sizeof lengths[0])];
        uint32_t aheadResult = 0;
        uint32_t directResult = 0;
        const Bytes aheadBytes = Take(*ahead, bytes, &aheadResult);
        const Bytes directBytes = Take(*direct, bytes, &directResult);
        ASSERT_EQ(aheadResult, directResult) << bytes << " bytes asked for";
        ASSERT_EQ(aheadBytes, directBytes) << bytes << " bytes asked for";
      } else if (pick < 15) {
        ASSERT_EQ(ahead->HasData(), direct->HasData());
      } else {
        const uint64_t targets[] = {0, random() % c.shape.frames, c.shape.frames,
                                    c.shape.frames + 1};
        const uint64_t target = targets[random() % 4];
        ASSERT_EQ(ahead->Seek(target), direct->Seek(target)) << "seek to " << target;
      }
    }
    // To the end from the start, in both.
    ASSERT_TRUE(ahead->Seek(0));
    ASSERT_TRUE(direct->Seek(0));
    Bytes aheadAll;
    Bytes directAll;
    for (uint32_t result = 1; result > 0;) {
      uint32_t other = 0;
      const Bytes a = Take(*ahead, 1000, &result);
      const Bytes d = Take(*direct, 1000, &other);
      ASSERT_EQ(result, other);
      aheadAll.insert(aheadAll.end(), a.begin(), a.end());
      directAll.insert(directAll.end(), d.begin(), d.end());
    }
    EXPECT_EQ(aheadAll, directAll);
    // Reads of maxPerRead frames from 0: the one that reaches failAt is lost
    // when lossy.
    const uint64_t end = c.shape.lossyFail
                             ? c.shape.failAt / c.shape.maxPerRead * c.shape.maxPerRead
                             : std::min(c.shape.frames, c.shape.failAt);
    EXPECT_EQ(aheadAll.size(), 2 * end);
    EXPECT_FALSE(ahead->HasData());
    EXPECT_FALSE(direct->HasData());
    if (c.shape.channels == 1) {
      EXPECT_EQ(Samples(aheadAll), MonoLevels(0, aheadAll.size() / 2));
    }
  }
}

TEST_F(DecoderStreamTest, ReadsFromARingThatIsAheadNeverReadTheSourceOnTheCallersThread) {
  auto log = std::make_shared<SourceLog>();
  std::unique_ptr<DecoderStream> stream =
      Stream({44100, 1, 44100 * 20, SIZE_MAX, kNever}, 300, log);
  ASSERT_NE(stream, nullptr);
  const size_t capacity = stream->Capacity();
  ASSERT_GE(capacity, 13230u) << "300 ms at 44,100 Hz";
  EXPECT_EQ(stream->Buffered(), capacity) << "filled before Create returns";
  log->Watch(std::this_thread::get_id());
  constexpr uint32_t kChunk = 1024;
  uint64_t delivered = 0;
  // Several rings' worth, each read made once the ring holds it.
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(WaitBuffered(*stream, capacity / 2)) << "read " << i;
    ASSERT_TRUE(stream->HasData());
    uint32_t result = 0;
    const Bytes bytes = Take(*stream, 2 * kChunk, &result);
    ASSERT_EQ(result, 2 * kChunk);
    ASSERT_EQ(Samples(bytes), MonoLevels(delivered, kChunk)) << "read " << i;
    delivered += kChunk;
  }
  EXPECT_GT(delivered, 4 * capacity);
  EXPECT_EQ(log->WatchedReads(), 0);
}

TEST_F(DecoderStreamTest, ASlowReadHoldsUpOnlyTheReadAhead) {
  auto log = std::make_shared<SourceLog>();
  std::unique_ptr<DecoderStream> stream = Stream({44100, 1, 100000, SIZE_MAX, kNever}, 300, log);
  ASSERT_NE(stream, nullptr);
  const size_t capacity = stream->Capacity();
  ASSERT_EQ(stream->Buffered(), capacity);
  log->SetGate(false);

  // Below half: the read-ahead wakes, and its read waits at the gate.
  const size_t first = capacity / 2 + 1;
  uint32_t result = 0;
  Bytes bytes = Take(*stream, static_cast<uint32_t>(2 * first), &result);
  ASSERT_EQ(Samples(bytes), MonoLevels(0, first));
  ASSERT_TRUE(log->WaitAtGate(1));

  // The rest of the ring still comes out at once.
  const size_t rest = capacity - first;
  ASSERT_EQ(stream->Buffered(), rest);
  auto reading = std::async(std::launch::async, [&] {
    uint32_t got = 0;
    return std::make_pair(Take(*stream, static_cast<uint32_t>(2 * rest), &got), got);
  });
  const bool prompt = reading.wait_for(kBound) == std::future_status::ready;
  if (!prompt) log->SetGate(true); // lets a read that waits finish, so the test ends
  ASSERT_TRUE(prompt) << "a read of buffered samples waited for the source";
  const auto [restBytes, restResult] = reading.get();
  EXPECT_EQ(restResult, 2 * rest);
  EXPECT_EQ(Samples(restBytes), MonoLevels(first, rest));

  log->SetGate(true);
  Bytes tail;
  for (result = 1; result > 0;) {
    const Bytes more = Take(*stream, 4096, &result);
    tail.insert(tail.end(), more.begin(), more.end());
  }
  EXPECT_EQ(Samples(tail), MonoLevels(capacity, 100000 - capacity));
}

TEST_F(DecoderStreamTest, AFreeDuringARefillWaitsForTheReadInProgress) {
  for (bool seekFirst : {false, true}) {
    SCOPED_TRACE(seekFirst ? "seek, then free" : "free");
    auto log = std::make_shared<SourceLog>();
    std::unique_ptr<DecoderStream> stream = Stream({44100, 2, 100000, SIZE_MAX, kNever}, 300, log);
    ASSERT_NE(stream, nullptr);
    log->SetGate(false);
    uint32_t result = 0;
    Take(*stream, static_cast<uint32_t>(stream->Capacity()) + 2, &result);
    ASSERT_TRUE(log->WaitAtGate(1)) << "the read-ahead reads";
    std::thread closing([&] {
      if (seekFirst) stream->Seek(0);
      stream.reset();
    });
    log->SetGate(true);
    closing.join();
    std::lock_guard<std::mutex> hold(log->lock);
    EXPECT_TRUE(log->destroyed);
    EXPECT_FALSE(log->destroyedDuringRead);
  }
}

TEST_F(DecoderStreamTest, StreamsComeAndGoOnSeveralThreadsWhileTheReadAheadWorks) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<int> faults(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<uint32_t>(t));
      for (int i = 0; i < 40; ++i) {
        const uint64_t frames = 1000 + random() % 30000;
        std::unique_ptr<DecoderStream> stream = Stream(
            {8000 + 1000 * static_cast<uint32_t>(t), 1, frames, 500, kNever}, 1 + random() % 400);
        uint64_t delivered = 0;
        const uint64_t stop = random() % (frames + 1);
        uint32_t result = 1;
        while (delivered < stop && result > 0) {
          const Bytes bytes = Take(*stream, 2 * (1 + random() % 3000), &result);
          if (Samples(bytes) != MonoLevels(delivered, bytes.size() / 2)) ++faults[t];
          delivered += bytes.size() / 2;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
}

TEST_F(DecoderStreamTest, RefusesWhatTheLibraryCannotDeliver) {
  EXPECT_EQ(DecoderStream::Create(nullptr, &readAhead_, 300,
                                  DecoderStream::ShortRead::kWaitForTheRest, "test"),
            nullptr);
  for (const Shape& shape :
       {Shape{999, 1, 10, SIZE_MAX, kNever}, Shape{768001, 1, 10, SIZE_MAX, kNever},
        Shape{44100, 0, 10, SIZE_MAX, kNever}, Shape{44100, 1025, 10, SIZE_MAX, kNever}}) {
    SCOPED_TRACE(shape.rate);
    SCOPED_TRACE(shape.channels);
    EXPECT_EQ(Stream(shape, 300), nullptr);
  }
}

// What a read for a real-time caller gives when the ring holds less than it
// asks for, and what a stream without a read-ahead or one whose reads wait
// gives instead: the whole request, decoded on the caller's thread.
TEST_F(DecoderStreamTest, AReadOfMoreThanTheRingHoldsComesShortOnlyForRealTimeCallers) {
  struct Case {
    const char* name;
    uint32_t aheadMilliseconds;
    ShortRead shortRead;
    bool whole; // the read gives all it asks for, decoding on the caller's thread
  };
  const Case cases[] = {
      {"read-ahead, real-time reads", 300, ShortRead::kGiveWhatIsHeld, false},
      {"read-ahead, reads that wait", 300, ShortRead::kWaitForTheRest, true},
      {"no read-ahead", 0, ShortRead::kGiveWhatIsHeld, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto log = std::make_shared<SourceLog>();
    std::unique_ptr<DecoderStream> stream =
        Stream({44100, 1, 100000, SIZE_MAX, kNever}, c.aheadMilliseconds, log, c.shortRead);
    ASSERT_NE(stream, nullptr);
    const size_t held = stream->Buffered();
    const size_t asked = c.aheadMilliseconds > 0 ? 2 * stream->Capacity() : 30000;
    log->Watch(std::this_thread::get_id());
    uint32_t result = 0;
    const Bytes bytes = Take(*stream, static_cast<uint32_t>(2 * asked), &result);
    const size_t given = c.whole ? asked : held;
    EXPECT_EQ(result, 2 * given);
    EXPECT_EQ(Samples(bytes), MonoLevels(0, given));
    EXPECT_EQ(log->WatchedReads() > 0, c.whole) << "reads of the source on the caller's thread";
    EXPECT_TRUE(stream->HasData());
  }
}

// A source that stalls: the reads give what the ring holds, then 0, HasData
// stays true, and once the source gives again the data goes on where it
// stopped, every sample there once; the samples not given are counted.
TEST_F(DecoderStreamTest, WhileTheSourceStallsReadsComeShortAndNothingIsSkipped) {
  auto log = std::make_shared<SourceLog>();
  constexpr uint64_t kFrames = 100000;
  std::unique_ptr<DecoderStream> stream =
      Stream({44100, 1, kFrames, SIZE_MAX, kNever}, 300, log, ShortRead::kGiveWhatIsHeld);
  ASSERT_NE(stream, nullptr);
  const size_t capacity = stream->Capacity();
  log->SetGate(false);
  log->Watch(std::this_thread::get_id());
  Bytes all;
  uint32_t result = 0;
  // Below half: the read-ahead wakes, and its read waits at the gate.
  Bytes part = Take(*stream, static_cast<uint32_t>(capacity + 2), &result);
  all.insert(all.end(), part.begin(), part.end());
  ASSERT_TRUE(log->WaitAtGate(1));
  uint64_t missed = 0;
  // A period's read finds less than it asks for, then nothing, for as long
  // as the stall lasts.
  for (int period = 0; period < 100; ++period) {
    const size_t before = all.size() / 2;
    part = Take(*stream, 512, &result);
    all.insert(all.end(), part.begin(), part.end());
    ASSERT_LE(result, 512u);
    missed += 256 - result / 2;
    ASSERT_EQ(result == 0, before == capacity) << "period " << period;
    ASSERT_TRUE(stream->HasData()) << "period " << period;
  }
  EXPECT_EQ(all.size(), 2 * capacity);
  EXPECT_EQ(stream->Missed(), 0u) << "counted only once the source gives again";
  log->SetGate(true);
  // Then each read takes what is there, until the end.
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (stream->HasData() && std::chrono::steady_clock::now() < deadline) {
    const size_t ready = stream->Buffered();
    if (ready == 0) {
      std::this_thread::yield();
      continue;
    }
    part = Take(*stream, static_cast<uint32_t>(2 * std::min<size_t>(ready, 4096)), &result);
    all.insert(all.end(), part.begin(), part.end());
  }
  EXPECT_FALSE(stream->HasData());
  EXPECT_EQ(Samples(all), MonoLevels(0, kFrames));
  EXPECT_EQ(stream->Missed(), missed);
  EXPECT_EQ(log->WatchedReads(), 0) << "the caller never read the source";
  EXPECT_EQ(Take(*stream, 512, &result).size(), 0u);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(stream->Missed(), missed) << "the end is no shortfall";
}

// Standard error into a file of its own while this lives.
class StderrToFile {
public:
  StderrToFile() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::fclose(file_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

  std::string Text() const {
    std::string text;
    char chunk[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(fileno(file_), chunk, sizeof chunk, at)) > 0; at += got)
      text.append(chunk, static_cast<size_t>(got));
    return text;
  }

private:
  std::FILE* file_;
  int saved_;
};

// Five shortfalls in quick succession: one line at once, the rest together
// at least a second later, each naming the stream and its total.
TEST_F(DecoderStreamTest, ShortfallsAreReportedAtMostOnceASecond) {
  constexpr int kShortfalls = 5;
  constexpr size_t kShortBy = 100;
  StderrToFile errors;
  auto log = std::make_shared<SourceLog>();
  std::unique_ptr<DecoderStream> stream =
      Stream({44100, 1, 44100 * 60, SIZE_MAX, kNever}, 300, log, ShortRead::kGiveWhatIsHeld);
  ASSERT_NE(stream, nullptr);
  stream->SetHandle(7);
  const size_t capacity = stream->Capacity();
  const auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < kShortfalls; ++n) {
    ASSERT_TRUE(WaitBuffered(*stream, capacity));
    uint32_t result = 0;
    Take(*stream, static_cast<uint32_t>(2 * (capacity + kShortBy)), &result);
    ASSERT_EQ(result, 2 * capacity);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (stream->Missed() < (n + 1) * kShortBy && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_EQ(stream->Missed(), (n + 1) * kShortBy);
  }
  const std::string last = "(" + std::to_string(kShortfalls * kShortBy) + " in all)\n";
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (errors.Text().find(last) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string text = errors.Text();
  ASSERT_NE(text.find(last), std::string::npos) << text;
  size_t lines = 0;
  for (size_t at = 0; (at = text.find("decoder: stream 7 (test): ", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_GE(lines, 1u) << text;
  EXPECT_LE(static_cast<double>(lines), 1 + seconds) << text;
  EXPECT_NE(text.find("decoder: stream 7 (test): " + std::to_string(kShortBy) +
                      " samples were not decoded in time and were not given (" +
                      std::to_string(kShortBy) + " in all)\n"),
            std::string::npos)
      << "the first at once: " << text;
}

} // namespace
