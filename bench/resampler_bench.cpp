// The JACK card's resampler choice, measured: the card's polyphase filter
// (its AVX2 and SSE2 kernels) against speexdsp at several qualities,
// libsamplerate's sinc converters and zita-resampler, both ways between
// 44,100 and 48,000 Hz, fed in 256-frame periods as the card feeds them.
//
// - Cost: microseconds to convert one 256-frame period, the median of 9
//   passes over 10 s of a tone, and its ratio to speexdsp at quality 7 (the
//   card's) measured in the same run.
// - Quality: a sine of 1, 10 and 20 kHz at half of full scale is converted
//   and a sine of the same frequency fitted to the output (least squares,
//   the filter's start left out). SNR is the fitted sine against what is left
//   (aliases, images, noise); gain is the fitted level against the input's.
//   Downwards, a 23 kHz sine (above the 22,050 Hz limit) must vanish: its
//   rejection is the output's level against the input's.
// - Delay: the phase lag of a 20 Hz sine through the converter, in output
//   frames (the filter's delay that the card's stream keeps).
//
//   resampler_bench [--quick]   --quick: one pass over 1 s, for the build's check
#include <samplerate.h>
#include <speex/speex_resampler.h>
#include <zita-resampler/resampler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/polyphase_resampler.h"

namespace {

constexpr size_t kPeriod = 256;

// Converts a whole signal in periods of `kPeriod` input frames.
using Converter = std::function<std::vector<float>(const std::vector<float>&, int from, int to)>;

struct Candidate {
  std::string name;
  Converter convert;
};

std::vector<float> WithSpeex(const std::vector<float>& in, int from, int to, int quality) {
  int error = 0;
  SpeexResamplerState* state = speex_resampler_init(1, static_cast<spx_uint32_t>(from),
                                                    static_cast<spx_uint32_t>(to), quality, &error);
  std::vector<float> out(in.size() * static_cast<size_t>(to) / static_cast<size_t>(from) +
                         2 * kPeriod);
  size_t read = 0, written = 0;
  while (read < in.size()) {
    spx_uint32_t consumed = static_cast<spx_uint32_t>(std::min(kPeriod, in.size() - read));
    spx_uint32_t produced = static_cast<spx_uint32_t>(out.size() - written);
    speex_resampler_process_float(state, 0, in.data() + read, &consumed, out.data() + written,
                                  &produced);
    read += consumed;
    written += produced;
  }
  speex_resampler_destroy(state);
  out.resize(written);
  return out;
}

std::vector<float> WithSampleRate(const std::vector<float>& in, int from, int to, int type) {
  int error = 0;
  SRC_STATE* state = src_new(type, 1, &error);
  std::vector<float> out(in.size() * static_cast<size_t>(to) / static_cast<size_t>(from) +
                         2 * kPeriod);
  size_t read = 0, written = 0;
  while (read < in.size()) {
    SRC_DATA data{};
    data.data_in = in.data() + read;
    data.input_frames = static_cast<long>(std::min(kPeriod, in.size() - read));
    data.data_out = out.data() + written;
    data.output_frames = static_cast<long>(out.size() - written);
    data.src_ratio = static_cast<double>(to) / from;
    src_process(state, &data);
    read += static_cast<size_t>(data.input_frames_used);
    written += static_cast<size_t>(data.output_frames_gen);
  }
  src_delete(state);
  out.resize(written);
  return out;
}

std::vector<float> WithZita(const std::vector<float>& in, int from, int to, unsigned halfLength) {
  ::Resampler state;
  if (state.setup(static_cast<unsigned>(from), static_cast<unsigned>(to), 1, halfLength) != 0)
    return {};
  std::vector<float> out(in.size() * static_cast<size_t>(to) / static_cast<size_t>(from) +
                         2 * kPeriod);
  size_t read = 0, written = 0;
  while (read < in.size()) {
    const auto offered = static_cast<unsigned>(std::min(kPeriod, in.size() - read));
    const auto room = static_cast<unsigned>(out.size() - written);
    state.inp_count = offered;
    state.inp_data = const_cast<float*>(in.data() + read);
    state.out_count = room;
    state.out_data = out.data() + written;
    state.process();
    read += offered - state.inp_count;
    written += room - state.out_count;
  }
  out.resize(written);
  return out;
}

std::vector<float> WithCard(const std::vector<float>& in, int from, int to, jcard::Kernel kernel) {
  std::unique_ptr<jcard::Resampler> state = jcard::PolyphaseResampler::Create(
      static_cast<uint64_t>(from) * 1000, static_cast<uint64_t>(to) * 1000, 7, kernel);
  if (state == nullptr) return {};
  std::vector<float> out(in.size() * static_cast<size_t>(to) / static_cast<size_t>(from) +
                         2 * kPeriod);
  size_t read = 0, written = 0;
  while (read < in.size()) {
    const size_t offered = std::min(kPeriod, in.size() - read);
    written +=
        state->Convert(in.data() + read, offered, out.data() + written, out.size() - written);
    read += offered;
  }
  out.resize(written);
  return out;
}

std::vector<float> Sine(double hz, int rate, double seconds) {
  std::vector<float> samples(static_cast<size_t>(rate * seconds));
  for (size_t n = 0; n < samples.size(); ++n)
    samples[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * static_cast<double>(n) / rate));
  return samples;
}

struct Fit {
  double snrDb = 0;
  double gainDb = 0;
  double lag = 0; // radians the output's sine lags the input's
};

// A sine of `hz` fitted to `out` past its first 4,096 samples.
Fit FitSine(const std::vector<float>& out, double hz, int rate) {
  const size_t first = 4096, last = out.size() > first + 4096 ? out.size() - 2048 : out.size();
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  for (size_t n = first; n < last; ++n) {
    const double phase = 2 * M_PI * hz * static_cast<double>(n) / rate;
    const double s = std::sin(phase), c = std::cos(phase), y = out[n];
    ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double signal = 0, rest = 0;
  for (size_t n = first; n < last; ++n) {
    const double phase = 2 * M_PI * hz * static_cast<double>(n) / rate;
    const double fitted = a * std::sin(phase) + b * std::cos(phase);
    signal += fitted * fitted;
    rest += (out[n] - fitted) * (out[n] - fitted);
  }
  Fit fit;
  fit.snrDb = 10 * std::log10(signal / std::max(rest, 1e-30));
  fit.gainDb = 20 * std::log10(std::sqrt(a * a + b * b) / 0.5);
  fit.lag = std::atan2(-b, a);
  return fit;
}

double LevelDb(const std::vector<float>& out, double reference) {
  double energy = 0;
  const size_t first = std::min<size_t>(4096, out.size());
  for (size_t n = first; n < out.size(); ++n) energy += static_cast<double>(out[n]) * out[n];
  const double rms =
      std::sqrt(energy / static_cast<double>(std::max<size_t>(1, out.size() - first)));
  return 20 * std::log10(std::max(rms, 1e-12) / reference);
}

// Microseconds per period: the median of `passes` conversions of `in`.
double CostPerPeriod(const Converter& convert, const std::vector<float>& in, int from, int to,
                     int passes) {
  std::vector<double> times;
  for (int pass = 0; pass < passes; ++pass) {
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<float> out = convert(in, from, to);
    const auto end = std::chrono::steady_clock::now();
    if (out.empty()) return 0;
    times.push_back(std::chrono::duration<double, std::micro>(end - begin).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2] / (static_cast<double>(in.size()) / kPeriod);
}

} // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const double seconds = quick ? 1 : 10;
  const int passes = quick ? 1 : 9;
  std::vector<Candidate> candidates;
  for (int quality : {3, 5, 7, 10}) {
    candidates.push_back({"speexdsp " + std::to_string(quality),
                          [quality](const std::vector<float>& in, int from, int to) {
                            return WithSpeex(in, from, to, quality);
                          }});
  }
  for (unsigned halfLength : {32u, 48u, 64u}) {
    candidates.push_back({"zita-resampler " + std::to_string(halfLength),
                          [halfLength](const std::vector<float>& in, int from, int to) {
                            return WithZita(in, from, to, halfLength);
                          }});
  }
  const std::pair<const char*, jcard::Kernel> kernels[] = {
      {"card polyphase AVX2", jcard::Kernel::kAvx2}, {"card polyphase SSE2", jcard::Kernel::kSse2}};
  for (const auto& [name, kernel] : kernels) {
    if (!jcard::Runs(kernel)) continue;
    candidates.push_back({name, [kernel = kernel](const std::vector<float>& in, int from, int to) {
                            return WithCard(in, from, to, kernel);
                          }});
  }
  const std::pair<const char*, int> sincs[] = {{"libsamplerate fastest", SRC_SINC_FASTEST},
                                               {"libsamplerate medium", SRC_SINC_MEDIUM_QUALITY},
                                               {"libsamplerate best", SRC_SINC_BEST_QUALITY}};
  for (const auto& [name, type] : sincs) {
    candidates.push_back({name, [type = type](const std::vector<float>& in, int from, int to) {
                            return WithSampleRate(in, from, to, type);
                          }});
  }
  const size_t reference = 2; // speexdsp 7, the card's before its own filter
  // The card's tables stay designed for the run, as the card's channels
  // share them: each conversion then costs what a channel's does.
  const auto up = jcard::PolyphaseFilter::Shared(44100000, 48000000, 7);
  const auto down = jcard::PolyphaseFilter::Shared(48000000, 44100000, 7);

  for (const auto& [from, to] : {std::pair<int, int>{44100, 48000}, {48000, 44100}}) {
    std::printf("\n%d -> %d Hz, %zu-frame periods\n\n", from, to, kPeriod);
    std::printf("| converter | µs/period | ×speex 7 | SNR 1 kHz | SNR 10 kHz | SNR 20 kHz | gain "
                "20 kHz |%s delay (frames) |\n",
                from > to ? " 23 kHz left |" : "");
    std::printf("|---|---:|---:|---:|---:|---:|---:|%s---:|\n", from > to ? "---:|" : "");
    const std::vector<float> load = Sine(997, from, seconds);
    std::vector<double> costs;
    for (const Candidate& candidate : candidates)
      costs.push_back(CostPerPeriod(candidate.convert, load, from, to, passes));
    for (size_t n = 0; n < candidates.size(); ++n) {
      const Candidate& candidate = candidates[n];
      std::printf("| %s | %.2f | %.2f | ", candidate.name.c_str(), costs[n],
                  costs[n] / costs[reference]);
      for (double hz : {1000.0, 10000.0, 20000.0}) {
        const Fit fit = FitSine(candidate.convert(Sine(hz, from, 2), from, to), hz, to);
        std::printf("%.1f dB | ", fit.snrDb);
        if (hz == 20000.0) std::printf("%+.2f dB |", fit.gainDb);
      }
      if (from > to)
        std::printf(" %.1f dB |", LevelDb(candidate.convert(Sine(23000, from, 2), from, to),
                                          0.5 / std::sqrt(2.0)));
      const double slow = 20;
      const std::vector<float> in = Sine(slow, from, 2);
      const std::vector<float> out = candidate.convert(in, from, to);
      // What the output's phase lags, plus the frames a converter holds back
      // before its first output.
      const double heldBack =
          static_cast<double>(in.size()) * to / from - static_cast<double>(out.size());
      std::printf(" %.1f |\n", FitSine(out, slow, to).lag / (2 * M_PI * slow) * to + heldBack);
    }
  }
  return 0;
}
