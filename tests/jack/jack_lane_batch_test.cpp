// The period engine's conversions run together: lanes enabled together at
// the same rates are converted in one pass with their frames side by side;
// each lane must come out as its own pipe alone gives it, also beside lanes
// that started later and so stand elsewhere in the filter.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "card_fixture.h"
#include "dsp/channel_pipe.h"
#include "dsp/lane_batch.h"
#include "dsp/period_engine.h"
#include "dsp/polyphase_kernels.h"
#include "dsp/polyphase_resampler.h"

namespace {

using jack_test::ProcLog;
using jcard::ChannelPipe;

constexpr uint64_t kHz = 1000; // rates count in millihertz
constexpr uint32_t kFrames = 256;
constexpr int kPeriods = 60;
constexpr size_t kLanes = 48; // more than one pass takes together
constexpr size_t kLate = 40;  // lanes from here on start later
constexpr int kLateStart = 7; // in this period

std::vector<int16_t> Tone(size_t lane, size_t count) {
  std::vector<int16_t> samples(count);
  for (size_t n = 0; n < count; ++n)
    samples[n] = static_cast<int16_t>(
        std::lround(12000 * std::sin(2 * M_PI * (300.0 + 97 * lane) * n / 44100 + lane)));
  return samples;
}

struct Lanes {
  std::deque<ProcLog> played, heard, alonePlayed, aloneHeard;
  std::vector<std::unique_ptr<ChannelPipe>> aloneOut, aloneIn;
};

TEST(JackLaneBatch, LanesConvertedTogetherComeOutAsEachAlone) {
  const uint64_t channel = 44100 * kHz, server = 48000 * kHz;
  jcard::PeriodEngine engine(kLanes, kLanes);
  engine.SetRunning(true);
  Lanes lanes;
  std::vector<std::vector<float>> outPorts(kLanes, std::vector<float>(kFrames));
  std::vector<std::vector<float>> inPorts(kLanes, std::vector<float>(kFrames));
  std::vector<float> alonePort(kFrames);
  for (size_t n = 0; n < kLanes; ++n) {
    lanes.played.emplace_back(0);
    lanes.played.back().signal = Tone(n, 44100);
    lanes.alonePlayed.emplace_back(0);
    lanes.alonePlayed.back().signal = Tone(n, 44100);
    lanes.heard.emplace_back(44100);
    lanes.aloneHeard.emplace_back(44100);
  }
  float* outs[kLanes];
  const float* ins[kLanes];
  for (size_t n = 0; n < kLanes; ++n) outs[n] = outPorts[n].data(), ins[n] = inPorts[n].data();

  for (int period = 0; period < kPeriods; ++period) {
    for (size_t n = 0; n < kLanes; ++n) {
      if (period != (n < kLate ? 0 : kLateStart)) continue;
      engine.Enable(false, n, &jack_test::PlayProc, &lanes.played[n],
                    ChannelPipe::Create(false, channel, server));
      engine.Enable(true, n, &jack_test::RecordProc, &lanes.heard[n],
                    ChannelPipe::Create(true, channel, server));
      lanes.aloneOut.push_back(ChannelPipe::Create(false, channel, server));
      lanes.aloneIn.push_back(ChannelPipe::Create(true, channel, server));
    }
    // Each input port carries another lane's output of the last period.
    for (size_t n = 0; n < kLanes; ++n) inPorts[n] = outPorts[(n + 5) % kLanes];
    engine.Run(kFrames, outs, ins);
    for (size_t n = 0; n < lanes.aloneOut.size(); ++n) {
      const size_t lane = n; // enabled in lane order
      lanes.aloneIn[n]->ServeInput(0, &jack_test::RecordProc, &lanes.aloneHeard[lane],
                                   inPorts[lane].data(), kFrames);
      lanes.aloneOut[n]->ServeOutput(0, &jack_test::PlayProc, &lanes.alonePlayed[lane],
                                     alonePort.data(), kFrames);
      for (size_t k = 0; k < kFrames; ++k)
        ASSERT_NEAR(outPorts[lane][k], alonePort[k], 2e-6f)
            << "output lane " << lane << ", period " << period << ", frame " << k;
    }
  }
  for (size_t n = 0; n < kLanes; ++n) {
    const std::vector<int16_t> together = lanes.heard[n].Kept();
    const std::vector<int16_t> alone = lanes.aloneHeard[n].Kept();
    ASSERT_EQ(together.size(), alone.size()) << "input lane " << n;
    ASSERT_GT(together.size(), 10000u);
    for (size_t k = 0; k < together.size(); ++k)
      ASSERT_LE(std::abs(together[k] - alone[k]), 1) << "input lane " << n << ", sample " << k;
  }
}

// Every kernel's pass over lanes side by side against the same lanes each
// converted on its own: each kernel of the table this processor runs, also
// where a faster one would be chosen.
TEST(JackLaneBatch, EveryKernelConvertsLanesTogetherAsEachAlone) {
  constexpr size_t kTogether = 40;
  for (const jcard::KernelEntry& entry : jcard::kKernelTable) {
    const jcard::Kernel kernel = entry.kernel;
    if (!jcard::Runs(kernel)) continue;
    for (const auto& [from, to] : {std::pair<uint64_t, uint64_t>{44100, 48000}, {48000, 44100}}) {
      SCOPED_TRACE(testing::Message() << entry.name << ", " << from << " -> " << to << " Hz");
      std::vector<std::unique_ptr<jcard::Resampler>> together, alone;
      std::vector<jcard::SampleQueue> queues(kTogether, jcard::SampleQueue(4096));
      for (size_t n = 0; n < kTogether; ++n) {
        together.push_back(jcard::PolyphaseResampler::Create(from * kHz, to * kHz, 7, kernel));
        alone.push_back(jcard::PolyphaseResampler::Create(from * kHz, to * kHz, 7, kernel));
      }
      jcard::LaneBatch batch(kTogether);
      std::vector<std::vector<float>> ins(kTogether, std::vector<float>(kFrames));
      std::vector<float> out(4096);
      for (int period = 0; period < 30; ++period) {
        for (size_t n = 0; n < kTogether; ++n) {
          for (size_t k = 0; k < kFrames; ++k)
            ins[n][k] = static_cast<float>(std::sin(0.01 * (n + 1) * (period * kFrames + k)));
          batch.Add(together[n].get(), ins[n].data(), kFrames, &queues[n]);
        }
        batch.Run();
        for (size_t n = 0; n < kTogether; ++n) {
          const size_t written = alone[n]->Convert(ins[n].data(), kFrames, out.data(), out.size());
          ASSERT_EQ(queues[n].Level(), written) << "lane " << n << ", period " << period;
          for (size_t k = 0; k < written; ++k)
            ASSERT_NEAR(queues[n].Front()[k], out[k], 2e-6f) << "lane " << n << ", frame " << k;
          queues[n].Drop(written);
        }
      }
    }
  }
}

} // namespace
