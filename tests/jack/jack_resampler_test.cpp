// The card's signal path below the pipe: its polyphase filter and kernels,
// the pacing pattern shared by lanes, and the float to 16-bit conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "dsp/polyphase_filter.h"
#include "dsp/polyphase_kernels.h"
#include "dsp/polyphase_resampler.h"
#include "dsp/polyphase_table.h"
#include "dsp/rate_pacer.h"
#include "dsp/resampler_choice.h"
#include "dsp/sample_format.h"

namespace {

constexpr uint64_t kHz = 1000; // rates count in millihertz

std::vector<float> Noise(size_t count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> level(-0.9f, 0.9f);
  std::vector<float> samples(count);
  for (float& sample : samples) sample = level(random);
  return samples;
}

std::vector<float> Sine(double hz, double rate, size_t count) {
  std::vector<float> samples(count);
  for (size_t n = 0; n < count; ++n)
    samples[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
  return samples;
}

// `in` through `resampler` in calls of `period` frames.
std::vector<float> Through(jcard::Resampler& resampler, const std::vector<float>& in,
                           size_t period) {
  std::vector<float> out(in.size() * 17 + 64);
  size_t written = 0;
  for (size_t read = 0; read < in.size(); read += period) {
    const size_t frames = std::min(period, in.size() - read);
    written +=
        resampler.Convert(in.data() + read, frames, out.data() + written, out.size() - written);
  }
  out.resize(written);
  return out;
}

double Rms(const std::vector<float>& samples, size_t from) {
  double energy = 0;
  for (size_t n = from; n < samples.size(); ++n) energy += double{samples[n]} * samples[n];
  return std::sqrt(energy / static_cast<double>(samples.size() - from));
}

struct Pair {
  double from;
  double to;
};
const Pair kPairs[] = {
    {44100, 48000}, {48000, 44100}, {48000, 96000}, {96000, 44100}, {8000, 48000}};

// Every kernel of the table this processor runs against the plain one (the
// SSE2 one too where AVX2 would be chosen), through the card's filters.
TEST(JackPolyphase, EveryKernelGivesTheSameOutput) {
  const std::vector<float> in = Noise(20000);
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(testing::Message() << pair.from << " -> " << pair.to << " Hz");
    const auto from = static_cast<uint64_t>(pair.from) * kHz;
    const auto to = static_cast<uint64_t>(pair.to) * kHz;
    auto plain = jcard::PolyphaseResampler::Create(from, to, 7, jcard::Kernel::kPlain);
    ASSERT_NE(plain, nullptr);
    const std::vector<float> reference = Through(*plain, in, 256);
    EXPECT_NEAR(static_cast<double>(reference.size()), in.size() * pair.to / pair.from, 1.0);
    for (const jcard::KernelEntry& entry : jcard::kKernelTable) {
      if (!jcard::Runs(entry.kernel)) continue;
      auto resampler = jcard::PolyphaseResampler::Create(from, to, 7, entry.kernel);
      ASSERT_NE(resampler, nullptr);
      const std::vector<float> out = Through(*resampler, in, 256);
      ASSERT_EQ(out.size(), reference.size());
      float most = 0;
      for (size_t n = 0; n < out.size(); ++n)
        most = std::max(most, std::abs(out[n] - reference[n]));
      EXPECT_LT(most, 2e-6f) << entry.name;
    }
  }
#if defined(__x86_64__)
  EXPECT_TRUE(jcard::Runs(jcard::Kernel::kSse2));
  if (!jcard::Runs(jcard::Kernel::kAvx2)) GTEST_SKIP() << "no AVX2 with FMA here: SSE2 only";
#endif
}

// The kernels alone on a table and input of their own. Values from integers alone, exact in a
// float, so that the goldens hang on nothing but the kernels' arithmetic.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

float Value(uint32_t seed, uint32_t n) {
  return (static_cast<float>(Mix(seed ^ Mix(n)) >> 8) - 8388608.0f) / 8388608.0f;
}

uint64_t Fnv(uint64_t hash, const void* data, size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t n = 0; n < bytes; ++n) hash = (hash ^ p[n]) * 0x100000001b3u;
  return hash;
}

// Shapes of the card's tables: up and down between 44,100 and 48,000 Hz,
// a step of more than two frames, a short filter; rows of 16n and 16n + 8.
struct Shape {
  uint32_t phases, step, taps;
};
const Shape kShapes[] = {{160, 147, 144}, {147, 160, 152}, {147, 320, 24}, {6, 1, 40}};
constexpr size_t kFrames = 1024;

// Each row scaled to sum near 1, as the card's do.
std::vector<float> Coefficients(const Shape& shape) {
  std::vector<float> rows(static_cast<size_t>(shape.phases) * shape.taps);
  for (size_t n = 0; n < rows.size(); ++n) rows[n] = Value(1, static_cast<uint32_t>(n)) / 64.0f;
  return rows;
}

float* Aligned(std::vector<float>& storage) {
  const auto address = reinterpret_cast<uintptr_t>(storage.data());
  return storage.data() + ((32 - address % 32) % 32) / sizeof(float);
}

// A hash of each kernel's output (and where it left the cursor) on the fixed
// input, alone and lanes together.
struct Goldens {
  uint64_t convert;
  uint64_t vertical;
};

Goldens Hashes(jcard::Kernel kernel) {
  Goldens hashes{0xcbf29ce484222325u, 0xcbf29ce484222325u};
  for (const Shape& shape : kShapes) {
    std::vector<float> rows = Coefficients(shape);
    std::vector<float> storage(rows.size() + 8);
    float* aligned = Aligned(storage);
    std::copy(rows.begin(), rows.end(), aligned);
    const jcard::PolyphaseTable table{aligned, shape.phases, shape.taps, shape.step / shape.phases,
                                      shape.step % shape.phases};

    const size_t held = shape.taps - 1 + kFrames;
    std::vector<float> history(held);
    for (size_t n = 0; n < held; ++n) history[n] = Value(2, static_cast<uint32_t>(n));
    const size_t most = kFrames * shape.phases / shape.step + 8;
    for (size_t capacity : {most, size_t{100}}) {
      std::vector<float> out(most);
      jcard::PolyphaseCursor cursor{shape.taps - 1, 0};
      const size_t written =
          jcard::KernelFunction(kernel)(table, history.data(), held, &cursor, out.data(), capacity);
      hashes.convert = Fnv(hashes.convert, out.data(), written * sizeof(float));
      hashes.convert = Fnv(hashes.convert, &written, sizeof written);
      hashes.convert = Fnv(hashes.convert, &cursor.newest, sizeof cursor.newest);
      hashes.convert = Fnv(hashes.convert, &cursor.phase, sizeof cursor.phase);
    }

    for (const auto& [width, lanes] : {std::pair<size_t, size_t>{32, 29}, {64, 40}}) {
      const size_t frames = shape.taps - 1 + 512;
      std::vector<float> interleavedStorage(frames * width + 8);
      float* interleaved = Aligned(interleavedStorage);
      for (size_t n = 0; n < frames * width; ++n)
        interleaved[n] = Value(static_cast<uint32_t>(3 + width), static_cast<uint32_t>(n));
      const size_t room = 512 * shape.phases / shape.step + 8;
      std::vector<std::vector<float>> outs(lanes, std::vector<float>(room));
      std::vector<float*> pointers(lanes);
      std::vector<size_t> capacities(lanes);
      for (size_t l = 0; l < lanes; ++l) {
        pointers[l] = outs[l].data();
        capacities[l] = l % 3 == 0 ? room : (l * 53) % 300;
      }
      jcard::PolyphaseCursor cursor{shape.taps - 1, 0};
      const size_t produced = jcard::VerticalFunction(kernel)(
          table, interleaved, frames, width, &cursor, pointers.data(), capacities.data(), lanes);
      for (size_t l = 0; l < lanes; ++l) {
        hashes.vertical =
            Fnv(hashes.vertical, outs[l].data(), std::min(produced, capacities[l]) * sizeof(float));
      }
      hashes.vertical = Fnv(hashes.vertical, &produced, sizeof produced);
      hashes.vertical = Fnv(hashes.vertical, &cursor.newest, sizeof cursor.newest);
      hashes.vertical = Fnv(hashes.vertical, &cursor.phase, sizeof cursor.phase);
    }
  }
  return hashes;
}

// Each kernel gives, bit for bit, what it gave when the three lived in one
// file (the hashes were taken then): its output is the card's, so a kernel
// made faster must not change it. The SSE2 lanes-together kernel gives what
// the plain one did, which stood in for it then.
TEST(JackPolyphase, EveryKernelGivesTheSameBitsAsBefore) {
  const struct {
    jcard::Kernel kernel;
    Goldens goldens;
  } cases[] = {{jcard::Kernel::kPlain, {0xa9a4d66af2a3c0e7u, 0x8420c586e825184fu}},
               {jcard::Kernel::kSse2, {0x8f5994d5434738b5u, 0x8420c586e825184fu}},
               {jcard::Kernel::kAvx2, {0xe538135527dde9dfu, 0x965b369ae304fdfbu}}};
  size_t covered = 0;
  for (const jcard::KernelEntry& entry : jcard::kKernelTable) {
    if (!jcard::Runs(entry.kernel)) continue;
    SCOPED_TRACE(entry.name);
    const auto* c = std::find_if(std::begin(cases), std::end(cases),
                                 [&](const auto& c) { return c.kernel == entry.kernel; });
    ASSERT_NE(c, std::end(cases)) << "no hashes for this kernel";
    const Goldens hashes = Hashes(entry.kernel);
    EXPECT_EQ(hashes.convert, c->goldens.convert);
    EXPECT_EQ(hashes.vertical, c->goldens.vertical);
    ++covered;
  }
  EXPECT_GE(covered, 1u);
}

// The period length is the server's, from a few frames to more than a chunk
// of the history: the output is the same however the input is cut.
TEST(JackPolyphase, TheOutputDoesNotDependOnHowTheInputIsCut) {
  const std::vector<float> in = Noise(30000);
  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(testing::Message() << pair.from << " -> " << pair.to << " Hz");
    const auto from = static_cast<uint64_t>(pair.from) * kHz;
    const auto to = static_cast<uint64_t>(pair.to) * kHz;
    auto whole = jcard::CreateResampler(from, to, 7);
    const std::vector<float> reference = Through(*whole, in, in.size());
    for (size_t period : {1u, 37u, 256u, 1024u, 8192u}) {
      auto cut = jcard::CreateResampler(from, to, 7);
      EXPECT_EQ(Through(*cut, in, period), reference) << period << "-frame calls";
    }
  }
}

// What every quality promises: flat to 20 kHz, and a tone above 22,050 Hz
// gone, by 100 dB at the default 7 and 10 dB more or less a step, when going
// down to 44,100 Hz; the lower the quality, the shorter the filter.
TEST(JackPolyphase, FlatTo20kHzAndStoppedAbove22050HzAsTheQualitySays) {
  const double reference = 0.5 / std::sqrt(2.0);
  auto levelDb = [&](uint64_t from, uint64_t to, int quality, double hz) {
    auto resampler = jcard::CreateResampler(from * kHz, to * kHz, quality);
    const std::vector<float> in = Sine(hz, static_cast<double>(from), from);
    return 20 * std::log10(Rms(Through(*resampler, in, 256), 4096) / reference);
  };
  uint32_t shorter = 0;
  for (int quality = 0; quality <= 10; ++quality) {
    SCOPED_TRACE(testing::Message() << "quality " << quality);
    EXPECT_NEAR(levelDb(44100, 48000, quality, 20000), 0, 0.1);
    EXPECT_NEAR(levelDb(48000, 44100, quality, 20000), 0, 0.1);
    EXPECT_LT(levelDb(48000, 44100, quality, 23000),
              -jcard::PolyphaseFilter::AttenuationDb(quality));
    const uint32_t taps = jcard::PolyphaseFilter::Shared(44100 * kHz, 48000 * kHz, quality)->Taps();
    EXPECT_GT(taps, shorter);
    shorter = taps;
  }
}

TEST(JackPolyphase, ChannelsShareOneTableMadeOnceEvenWhenAskedAtOnce) {
  std::vector<std::shared_ptr<const jcard::PolyphaseFilter>> tables(8);
  std::vector<std::thread> threads;
  for (auto& table : tables) {
    threads.emplace_back(
        [&table] { table = jcard::PolyphaseFilter::Shared(44100 * kHz, 48000 * kHz, 7); });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(tables[0], nullptr);
  for (const auto& table : tables) EXPECT_EQ(table, tables[0]);
  EXPECT_EQ(tables[0]->Phases(), 160u);
  EXPECT_EQ(tables[0]->Taps() % jcard::PolyphaseFilter::kTapAlign, 0u);
  // Another quality or direction is another table.
  EXPECT_NE(jcard::PolyphaseFilter::Shared(44100 * kHz, 48000 * kHz, 8), tables[0]);
  EXPECT_NE(jcard::PolyphaseFilter::Shared(48000 * kHz, 44100 * kHz, 7), tables[0]);
}

// For ratios whose terms are too long for a table, speexdsp converts: the
// stream still comes out at its rate.
TEST(JackPolyphase, OtherQualitiesAndRatiosStillConvert) {
  const struct {
    uint64_t from, to;
    int quality;
    bool table;
  } cases[] = {{44100 * kHz, 48000 * kHz, 7, true},
               {44100 * kHz, 48000 * kHz, 10, true},
               {44100 * kHz, 48000 * kHz, 0, true},
               {44100500, 48000 * kHz, 0, false},
               {44100500, 48000 * kHz, 7, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " mHz at " << c.quality);
    EXPECT_EQ(jcard::PolyphaseFilter::Shared(c.from, c.to, c.quality) != nullptr, c.table);
    auto resampler = jcard::CreateResampler(c.from, c.to, c.quality);
    ASSERT_NE(resampler, nullptr);
    const std::vector<float> out = Through(*resampler, Sine(1000, 44100, 44100), 256);
    EXPECT_NEAR(static_cast<double>(out.size()), 44100.0 * c.to / c.from, 2.0);
    EXPECT_NEAR(Rms(out, 4096), 0.5 / std::sqrt(2.0), 0.005);
  }
}

// PipeWire changes its period during a run: the count after every call is
// the channel's exact share of the server frames so far, also past the
// pattern's longest period.
TEST(JackRatePacer, FollowsEveryCallsFrameCountExactly) {
  const Pair pairs[] = {{44100, 48000}, {48000, 44100}, {44100.5, 48000}, {8000, 44100}};
  const uint32_t lengths[] = {256, 256, 1024, 64, 8192, 8193, 1, 960, 16384, 37, 0, 512};
  for (const Pair& pair : pairs) {
    const auto channel = static_cast<uint64_t>(pair.from * kHz);
    const auto server = static_cast<uint64_t>(pair.to * kHz);
    jcard::RatePacer pacer(channel, server);
    uint64_t serverFrames = 0, channelFrames = 0;
    for (int round = 0; round < 20; ++round) {
      for (uint32_t frames : lengths) {
        const uint32_t count = pacer.Next(frames);
        EXPECT_LE(count, jcard::RatePacer::Most(channel, server, frames));
        serverFrames += frames;
        channelFrames += count;
        ASSERT_EQ(channelFrames, serverFrames * channel / server)
            << pair.from << " Hz on " << pair.to << " Hz after " << frames;
      }
    }
  }
}

// The vector path and its tail both: special values at every position of
// lengths around the vector's width.
TEST(JackSampleFormat, FloatsAreRoundedAndClippedAtEveryPosition) {
  const float specials[] = {1e10f,        -1e10f,           INFINITY,      -INFINITY,
                            NAN,          32767.4f / 32768, -1.0f,         0.5f / 32768,
                            1.5f / 32768, 2.5f / 32768,     -2.5f / 32768, -32768.6f / 32768};
  const int16_t expected[] = {32767, -32768, 32767, -32768, 0, 32767, -32768, 0, 2, 2, -2, -32768};
  for (size_t length = 1; length <= 20; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (size_t k = 0; k < std::size(specials); ++k) {
        std::vector<float> floats(length, 100.0f / 32768);
        floats[at] = specials[k];
        std::vector<int16_t> samples(length);
        jcard::FloatsToSamples(floats.data(), samples.data(), length);
        for (size_t n = 0; n < length; ++n)
          ASSERT_EQ(samples[n], n == at ? expected[k] : 100) << length << " " << at << " " << k;
      }
    }
  }
}

} // namespace
