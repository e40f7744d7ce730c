#include <algorithm>
#include <cmath>
#include <cstdio>

#include "commands/commands.h"
#include "session/active_run.h"
#include "session/capture_context.h"
#include "session/device_record.h"
#include "session/sample_queue.h"
#include "session/session.h"
#include "session/stall_watch.h"
#include "session/stream_block.h"
#include "session/timings.h"
#include "sound/sound_file.h"
#include "sound/wav_stream.h"
#include "system/console.h"
#include "system/file_system.h"
#include "system/standard_streams.h"
#include "terminal/exit_codes.h"
#include "terminal/progress.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

const char kHelp[] =
    "Usage: iomhost record [--channel N] [--seconds S] [--module PATH] OUT\n"
    "\n"
    "Records input channel N (default 0) of the first input device into OUT, a\n"
    "16-bit mono 44,100 Hz file written as the samples arrive, for S seconds or,\n"
    "without --seconds, until stopped. The samples are stored exactly as the\n"
    "module delivers them.\n"
    "\n"
    "OUT's extension picks its format. A WAV file (.wav, or a name without an\n"
    "extension) is plain PCM that every reader takes; on Linux one that grows\n"
    "past 4 GiB (about 13.5 hours) turns RF64, while the Windows build ends the\n"
    "recording at the 4 GiB a WAV can hold, with the file complete. A WAV is\n"
    "complete on disk at any moment, so it survives even a kill (SIGKILL). On\n"
    "Linux every format libsndfile writes is taken by its extension (.flac, .ogg,\n"
    ".aiff, .mp3, .caf, ...), each complete only once iomhost ends it; any other\n"
    "extension, .raw among them, is refused with the list of those it writes.\n"
    "OUT of - streams the WAV to standard output (not onto a terminal): its\n"
    "sizes are exact with --seconds and marked unknown without it, so that\n"
    "readers take the stream to its end; when standard output is a file, the\n"
    "end sets them to what was written.\n"
    "\n"
    "Ctrl-C or SIGTERM ends the recording: the file is complete and holds what\n"
    "was recorded, and the exit code is 0. Progress (recorded time and a peak\n"
    "level meter) and status go to standard error; -q silences them.\n"
    "\n"
    "  --channel N    ASIO input channel, from 0, as `iomhost devices` lists it\n"
    "  --seconds S    length of the recording, more than 0 and at most 86400\n"
    "  --module PATH  the module to load (see iomhost --help)\n";

constexpr double kMaxSeconds = 86400;
// How far the writing may fall behind the capture before the recording is
// given up: a full disk, or a reader of standard output that stopped reading.
constexpr size_t kQueueSeconds = 30;

struct RecordOptions {
  long channel = 0;
  std::string path;
  bool toStream = false; // OUT is -
  std::string target;    // as the messages name OUT
  double seconds = 0;    // 0: until stopped
};

int ReadOptions(const CommandLine& line, RecordOptions* options) {
  int code = ReadChannel("record", line, &options->channel);
  if (code != kExitOk) return code;
  if (line.Positionals().size() != 1)
    return UsageError("record", "record needs exactly one output file, or - for standard output");
  const std::string& path = options->path = line.Positionals()[0];
  options->toStream = path == kStandardStream;
  options->target = options->toStream ? "standard output" : path;
  if (line.Has("--seconds") &&
      !ParseSeconds(line.Value("--seconds"), kMaxSeconds, &options->seconds))
    return UsageError("record", "--seconds takes a number of seconds above 0 and at most " +
                                    std::to_string(static_cast<long>(kMaxSeconds)) + ", not " +
                                    Quoted(line.Value("--seconds")));
  std::string supported;
  if (!options->toStream && !WritableName(path, &supported))
    return UsageError("record", "cannot record into " + Quoted(path) +
                                    ": its extension names no format that iomhost writes; "
                                    "it writes " +
                                    supported);
  if (!options->toStream && KindOfPath(path) == PathKind::kDirectory)
    return Fail(kExitFile, "cannot record into " + Quoted(path) +
                               ": it is a folder; name a file in it (" + path + "/take.wav)");
  if (options->toStream && StandardOutputIsTerminal())
    return UsageError("record", "standard output is a terminal, and record - writes a WAV "
                                "stream there; redirect it to a file or a pipe");
  return kExitOk;
}

// Where the samples go: the file OUT names, or a WAV stream on standard
// output. The main thread only, fed by the sample queue.
class Output final : public SampleSink {
public:
  explicit Output(const RecordOptions& options) : options_(options) {}

  // Creates the file or begins the stream, of `wanted` samples (0: unknown).
  int Begin(uint64_t wanted) {
    std::string reason;
    if (options_.toStream)
      stream_.Begin(kCaptureRate, wanted);
    else if (!writer_.Create(options_.path, kCaptureRate, &reason))
      return Fail(kExitFile, reason);
    return kExitOk;
  }
  // The most samples the file can hold; 0 for no limit.
  uint64_t Room() const { return options_.toStream ? 0 : writer_.SampleLimit(); }
  bool Consume(const int16_t* samples, size_t count) override {
    if (!options_.toStream) return writer_.Write(samples, count);
    result_ = stream_.Write(samples, count);
    return result_ == StreamResult::kDone;
  }
  // After the last samples: the stream's end; false when it failed.
  bool Finish() {
    if (options_.toStream && result_ == StreamResult::kDone) result_ = stream_.Finish();
    return result_ == StreamResult::kDone;
  }
  // The file complete on disk, else why, printed with its exit code.
  int Close() {
    std::string reason;
    if (!options_.toStream && !writer_.Close(&reason))
      return Fail(kExitFile, "cannot complete " + Quoted(options_.path) + ": " + reason);
    return kExitOk;
  }
  bool ReaderClosed() const { return result_ == StreamResult::kClosed; }

private:
  const RecordOptions& options_;
  SoundFileWriter writer_;
  WavStream stream_;
  StreamResult result_ = StreamResult::kDone;
};

enum class Outcome { kDone, kInterrupted, kStalled, kSinkFailed, kBehind };

// What a recording left behind.
struct Take {
  Outcome outcome = Outcome::kDone;
  uint64_t kept = 0; // samples written
  int loudest = -1;  // the largest magnitude; -1 when no sample came
};

std::string Summary(uint64_t samples) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " (%.2f s)", static_cast<double>(samples) / kCaptureRate);
  return Count(samples, "sample") + seconds;
}

void Announce(const RecordOptions& options, const IOM_DEVICE& device, uint64_t wanted) {
  char length[48];
  std::snprintf(length, sizeof length, "for %.2f s", options.seconds);
  Say("recording input " + std::to_string(options.channel) + " (" +
      ChannelName(device, static_cast<int>(options.channel)) + ") of " +
      Quoted(DeviceName(device)) + ", the first input device, into " + options.target + " " +
      (wanted != 0 ? std::string(length) : std::string("until stopped (Ctrl-C)")));
}

// Writes out what the capture delivers while it runs, until its limit, a
// signal, a stall or a failed write.
Outcome Watch(CaptureContext* context, SampleQueue* queue, Output* output, double seconds,
              Progress* progress, int* loudest) {
  StallWatch stall(0);
  for (;;) {
    const bool done = context->WaitUntilDone(kPollInterval);
    const uint64_t count = context->Samples();
    const bool stalled = stall.Stalled(count);
    const int peak = context->TakePeak();
    *loudest = std::max(*loudest, peak);
    progress->Update(static_cast<double>(count) / kCaptureRate, seconds, peak);
    if (!queue->DrainTo(output)) return Outcome::kSinkFailed;
    if (context->SinkFailed()) return Outcome::kBehind;
    if (done) return Outcome::kDone;
    if (Interrupted()) return Outcome::kInterrupted;
    if (stalled) return Outcome::kStalled;
  }
}

// Records input `channel` into the output, at most `limit` samples (0: no
// limit), and completes the output. kExitOk with `take` filled in, else the
// reason printed and its exit code returned.
int Record(IOM_DRIVER* driver, const RecordOptions& options, uint64_t limit, Output* output,
           Take* take) {
  SampleQueue queue(kQueueSeconds * kCaptureRate);
  CaptureContext context(&queue, limit);
  StreamBlock block(driver, StreamKind::kCapture, static_cast<int16_t>(options.channel),
                    context.UserData(), &CaptureContext::DataCallback, nullptr);
  int code = block.Open();
  if (code != kExitOk || (code = block.Attach()) != kExitOk) return code;
  Progress progress("recording");
  ActiveRun run(driver);
  take->outcome = Watch(&context, &queue, output, options.seconds, &progress, &take->loudest);
  run.Stop();
  progress.Finish();
  block.Close();
  take->loudest = std::max(take->loudest, context.TakePeak());
  // The samples that came before the halt, unless their target already failed.
  if (take->outcome != Outcome::kSinkFailed && (!queue.DrainTo(output) || !output->Finish()))
    take->outcome = Outcome::kSinkFailed;
  take->kept = queue.Delivered();
  return output->Close();
}

int Report(const RecordOptions& options, const IOM_DEVICE& device, const Output& output,
           const Take& take, bool filled) {
  const std::string& target = options.target;
  const std::string wrote = "wrote " + Summary(take.kept) + " to " + target;
  if (take.kept > 0 && take.loudest == 0)
    Say("the recording is digital silence: every sample is 0; is anything playing into input " +
        std::to_string(options.channel) + "?");
  switch (take.outcome) {
  case Outcome::kSinkFailed:
    if (options.toStream && output.ReaderClosed()) {
      Say("the reader of standard output closed it: " + wrote);
      return kExitOk;
    }
    return Fail(kExitFile, "writing to " + target + " failed after " + Summary(take.kept) +
                               (options.toStream ? "" : "; the disk may be full"));
  case Outcome::kBehind:
    return Fail(kExitFile, "writing to " + target + " fell " + std::to_string(kQueueSeconds) +
                               " s behind the recording, so it was ended; " + target +
                               " holds the first " + Summary(take.kept));
  case Outcome::kStalled:
    return Fail(kExitFailed, "no samples arrived from input " + std::to_string(options.channel) +
                                 " of " + Quoted(DeviceName(device)) + " for " +
                                 SecondsText(kStallTimeout) + ": the device is not running; " +
                                 target + " holds the " + Summary(take.kept) + " that came");
  case Outcome::kInterrupted:
    Say("stopped by " + InterruptName() + ": " + wrote);
    return kExitOk;
  case Outcome::kDone:
    break;
  }
  if (filled) {
    Say("stopped at the 4 GiB that a WAV file can hold: " + wrote);
    return kExitOk;
  }
  Say(wrote);
  return kExitOk;
}

int Run(const CommandLine& line, const ModuleLocation& module) {
  RecordOptions options;
  int code = ReadOptions(line, &options);
  if (code != kExitOk) return code;
  // From here on a signal is a request to stop, so that one arriving at any
  // moment ends the recording with its file complete.
  InstallInterruptHandler();
  Session session;
  const IOM_DEVICE* device = nullptr;
  if ((code = session.OpenForChannel(module, Session::Direction::kInput, options.channel,
                                     &device)) != kExitOk)
    return code;

  const uint64_t wanted =
      options.seconds > 0
          ? std::max<uint64_t>(1,
                               static_cast<uint64_t>(std::llround(options.seconds * kCaptureRate)))
          : 0;
  Output output(options);
  if ((code = output.Begin(wanted)) != kExitOk) return code;
  const uint64_t room = output.Room();
  const bool endsAtRoom = room != 0 && (wanted == 0 || room < wanted);
  Announce(options, *device, wanted);
  Take take;
  if ((code = Record(session.Driver(), options, endsAtRoom ? room : wanted, &output, &take)) !=
      kExitOk)
    return code;
  return Report(options, *device, output, take, endsAtRoom && take.kept >= room);
}

} // namespace

const Command& RecordCommand() {
  static const Command command{
      "record",
      kHelp,
      {{"--channel", OptionValue::kRequired}, {"--seconds", OptionValue::kRequired}},
      Run};
  return command;
}

} // namespace iomhost
