#include <chrono>
#include <cmath>
#include <cstdio>

#include "active_run.h"
#include "capture_context.h"
#include "commands.h"
#include "console.h"
#include "device_record.h"
#include "exit_codes.h"
#include "progress.h"
#include "report.h"
#include "session.h"
#include "sound_file.h"
#include "status_text.h"
#include "stream_block.h"

namespace iomhost {

namespace {

const char kHelp[] =
    "Usage: iomhost record [--channel N] --seconds S [--module PATH] OUT.wav\n"
    "\n"
    "Records input channel N (default 0) of the first input device for S seconds\n"
    "into OUT.wav, a 16-bit mono 44,100 Hz WAV file written as the samples arrive.\n"
    "The samples are stored exactly as the module delivers them.\n"
    "\n"
    "A progress line shows the recorded time and a peak level meter. Ctrl-C ends the\n"
    "recording early; the file is complete and holds what was recorded.\n"
    "\n"
    "  --channel N    ASIO input channel, counted from 0 as `iomhost devices` lists it\n"
    "  --seconds S    length of the recording, more than 0 and at most 86400\n"
    "  --module PATH  the module to load (default: qo_asio.iom beside iomhost)\n";

constexpr double kMaxSeconds = 86400;
// No sample for this long after the start means the device is not running.
constexpr auto kStallTimeout = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(100);

class FileSink : public SampleSink {
public:
  explicit FileSink(WavWriter* writer) : writer_(writer) {}
  bool Consume(const int16_t* samples, size_t count) override { return writer_->Write(samples, count); }

private:
  WavWriter* writer_;
};

int Run(const CommandLine& line, const std::string& modulePath) {
  if (line.Positionals().size() != 1)
    return Fail(kExitUsage, "record needs exactly one output file (see iomhost record --help)");
  const std::string& path = line.Positionals()[0];
  double seconds = 0;
  if (!line.Has("--seconds")) return Fail(kExitUsage, "record needs --seconds S, the length to record");
  if (!ParseSeconds(line.Value("--seconds"), kMaxSeconds, &seconds))
    return Fail(kExitUsage, "--seconds takes a number of seconds above 0 and at most 86400, not " +
                                Quoted(line.Value("--seconds")));
  long channel = 0;
  int code = ReadChannel(line, &channel);
  if (code != kExitOk) return code;

  Session session;
  if ((code = session.Open(modulePath)) != kExitOk) return code;
  const IOM_DEVICE* device = nullptr;
  if ((code = session.RequireFirstInput(&device)) != kExitOk) return code;
  if ((code = RequireChannel(*device, "input", channel)) != kExitOk) return code;

  WavWriter writer;
  std::string reason;
  if (!writer.Create(path, kCaptureRate, &reason)) return Fail(kExitFile, reason);
  const uint64_t wanted = std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(seconds * kCaptureRate)));
  std::printf("recording input %ld (%s) of %s, the first input device, into %s for %.2f s\n", channel,
              ChannelName(*device, static_cast<int>(channel)).c_str(), Quoted(DeviceName(*device)).c_str(),
              path.c_str(), seconds);

  FileSink sink(&writer);
  CaptureContext context(&sink, wanted);
  StreamBlock block(session.Driver(), IOM_STREAM_CAPTURE, static_cast<int16_t>(channel), context.UserData(),
                    &CaptureContext::DataCallback, nullptr);
  int32_t status = block.Open();
  if (status != IOM_OK)
    return Fail(kExitFailed, "the module could not open a capture stream: " + StatusText(status));
  if ((status = block.Attach()) != IOM_OK)
    return Fail(kExitFailed, "the module could not attach the capture stream: " + StatusText(status));

  enum class Outcome { kDone, kInterrupted, kStalled, kWriteFailed } outcome = Outcome::kDone;
  InstallInterruptHandler();
  Progress progress(StandardOutputIsTerminal(), "recording");
  ActiveRun run(session.Driver());
  uint64_t lastCount = 0;
  auto lastArrival = std::chrono::steady_clock::now();
  for (;;) {
    bool done = context.WaitUntilDone(kPollInterval);
    uint64_t count = context.Samples();
    auto now = std::chrono::steady_clock::now();
    if (count != lastCount) {
      lastCount = count;
      lastArrival = now;
    }
    progress.Update(static_cast<double>(count) / kCaptureRate, seconds, context.TakePeak());
    if (context.SinkFailed()) {
      outcome = Outcome::kWriteFailed;
      break;
    }
    if (done) {
      outcome = Outcome::kDone;
      break;
    }
    if (Interrupted()) {
      outcome = Outcome::kInterrupted;
      break;
    }
    if (now - lastArrival > kStallTimeout) {
      outcome = Outcome::kStalled;
      break;
    }
  }
  run.Stop();
  progress.Finish();
  block.Close();
  const uint64_t kept = context.Samples();
  if (!writer.Close(&reason)) return Fail(kExitFile, "cannot complete " + Quoted(path) + ": " + reason);

  char summary[64];
  std::snprintf(summary, sizeof summary, "%llu samples (%.2f s)", static_cast<unsigned long long>(kept),
                static_cast<double>(kept) / kCaptureRate);
  switch (outcome) {
  case Outcome::kWriteFailed:
    return Fail(kExitFile, "writing " + Quoted(path) + " failed after " + summary + "; the disk may be full");
  case Outcome::kStalled:
    return Fail(kExitFailed, "no samples arrived from input " + std::to_string(channel) + " of " +
                                 Quoted(DeviceName(*device)) + " for 10 s: the device is not running; " +
                                 path + " holds the " + summary + " that came");
  case Outcome::kInterrupted:
    std::printf("stopped by Ctrl-C: wrote %s to %s\n", summary, path.c_str());
    return kExitOk;
  case Outcome::kDone: break;
  }
  std::printf("wrote %s to %s\n", summary, path.c_str());
  return kExitOk;
}

} // namespace

const Command& RecordCommand() {
  static const Command command{"record", kHelp, {{"--channel", true}, {"--seconds", true}}, Run};
  return command;
}

} // namespace iomhost
