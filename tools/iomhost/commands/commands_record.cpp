#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "commands/commands.h"
#include "session/active_run.h"
#include "session/capture_context.h"
#include "session/card_ports.h"
#include "session/device_record.h"
#include "session/frame_interleaver.h"
#include "session/sample_queue.h"
#include "session/session.h"
#include "session/stall_watch.h"
#include "session/stream_block.h"
#include "session/timings.h"
#include "sound/sound_file.h"
#include "sound/wav_stream.h"
#include "system/console.h"
#include "system/file_system.h"
#include "system/help_notes.h"
#include "system/standard_streams.h"
#include "terminal/exit_codes.h"
#include "terminal/progress.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

const char kHelpHead[] =
    "Usage: iomhost record [--channel LIST] [--connect PORT[,PORT...]] [--seconds S]\n"
    "                      [--module PATH] OUT\n"
    "\n"
    "Records input channel 0, or the channels of LIST, of the first input device\n"
    "into OUT, a 16-bit 44,100 Hz file of one channel per recorded input, written\n"
    "as the samples arrive, for S seconds or, without --seconds, until stopped.\n"
    "The samples are stored exactly as the module delivers them. Several\n"
    "channels (--channel 0,1 or 0-7) are recorded by one capture stream each,\n"
    "started together, and stored side by side in the file, aligned to the\n"
    "sample; should one stream fall behind the others so far that its samples\n"
    "are dropped, the recording ends with exit status 1 rather than go on out\n"
    "of step.\n"
    "\n";

const char kHelpTail[] =

    "OUT of - streams the WAV to standard output (not onto a terminal): its\n"
    "sizes are exact with --seconds and marked unknown without it, so that\n"
    "readers take the stream to its end; when standard output is a file, the\n"
    "end sets them to what was written.\n"
    "\n"
    "Ctrl-C or SIGTERM ends the recording: the file is complete and holds what\n"
    "was recorded, and the exit code is 0. Status goes to standard error, and\n"
    "progress (recorded time and a peak level meter) too on a terminal (with\n"
    "--progress also elsewhere); -q silences both.\n"
    "\n"
    "  --channel LIST   ASIO input channels, from 0, as `iomhost devices` lists\n"
    "                   them: one (3), several (0,1), ranges (0-7, 0,4-5); in that\n"
    "                   order in the file; at most 64\n"
    "  --connect PORTS  the JACK card's ports the channels record from, one per\n"
    "                   recorded channel in the order of --channel, separated by\n"
    "                   commas, as jack_lsp names them (system:capture_1,\n"
    "                   jack_sine:out); a port that does not exist ends the run\n"
    "                   with exit status 4 before anything is recorded\n"
    "  --seconds S      length of the recording, more than 0 and at most 86400\n"
    "  --module PATH    the module to load (see iomhost --help)\n";

constexpr double kMaxSeconds = 86400;
// How far the writing may fall behind the capture before the recording is
// given up: a full disk, or a reader of standard output that stopped reading.
constexpr size_t kQueueSeconds = 30;

// The most channels one file takes: the channels a device record names.
constexpr size_t kMostChannels = IOM_MAX_CHANNEL_NAMES;
// How far one channel's capture may run ahead of another's before the file
// is given up: the capture ring of a stream holds a second and drops what
// does not fit, so a stream this far behind is about to lose samples.
constexpr uint64_t kOutOfStep = kCaptureRate * 3 / 4;

struct RecordOptions {
  std::vector<long> channels{0};
  std::vector<std::string> ports; // --connect, one per channel; empty without it
  std::string path;
  bool toStream = false; // OUT is -
  std::string target;    // as the messages name OUT
  double seconds = 0;    // 0: until stopped
};

int ReadOptions(const CommandLine& line, RecordOptions* options) {
  if (line.Has("--channel") &&
      !ParseChannelList(line.Value("--channel"), 32767, kMostChannels, &options->channels))
    return UsageError(
        "record", "--channel takes ASIO channel numbers from 0 (as `iomhost devices` lists "
                  "them), separated by commas or as ranges (0,1 or 0-7), each once and at "
                  "most " +
                      std::to_string(kMostChannels) + ", not " + Quoted(line.Value("--channel")));
  int code = ReadPorts("record", line, &options->ports);
  if (code != kExitOk) return code;
  if (!options->ports.empty() && options->ports.size() != options->channels.size())
    return UsageError("record", "--connect names " + Count(options->ports.size(), "port") +
                                    " for " + Count(options->channels.size(), "channel") +
                                    ": give one port per recorded channel, in the order of "
                                    "--channel");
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

  // Creates the file or begins the stream, of `wanted` frames (0: unknown).
  int Begin(uint64_t wanted) {
    std::string reason;
    const int channels = static_cast<int>(options_.channels.size());
    if (options_.toStream)
      stream_.Begin(kCaptureRate, channels, wanted * options_.channels.size());
    else if (!writer_.Create(options_.path, kCaptureRate, channels, &reason))
      return Fail(kExitFile, reason);
    return kExitOk;
  }
  // The most frames the file can hold; 0 for no limit.
  uint64_t Room() const {
    return options_.toStream ? 0 : writer_.SampleLimit() / options_.channels.size();
  }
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

enum class Outcome { kDone, kInterrupted, kStalled, kSinkFailed, kBehind, kOutOfStep };

// What a recording left behind.
struct Take {
  Outcome outcome = Outcome::kDone;
  uint64_t kept = 0; // frames written
  int loudest = -1;  // the largest magnitude; -1 when no sample came
  size_t ahead = 0;  // for kOutOfStep: the lanes furthest apart
  size_t behind = 0;
  uint64_t apart = 0; // by how many samples
};

// "52920 samples (1.20 s)" of one channel, "44100 frames of 2 channels (1.00 s)".
std::string Summary(uint64_t frames, size_t channels) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " (%.2f s)", static_cast<double>(frames) / kCaptureRate);
  if (channels == 1) return Count(frames, "sample") + seconds;
  return Count(frames, "frame") + " of " + std::to_string(channels) + " channels" + seconds;
}

// "input 0 (Input 1)", "inputs 0 (Input 1), 1 from peer:out".
std::string InputsText(const RecordOptions& options, const IOM_DEVICE& device) {
  std::string text = options.channels.size() == 1 ? "input " : "inputs ";
  for (size_t i = 0; i < options.channels.size(); ++i) {
    const long channel = options.channels[i];
    const std::string connection = Connection(true, channel);
    text += (i == 0 ? "" : ", ") + std::to_string(channel) + " " +
            (connection.empty() ? "(" + ChannelName(device, static_cast<int>(channel)) + ")"
                                : connection);
  }
  return text;
}

void Announce(const RecordOptions& options, const IOM_DEVICE& device, uint64_t wanted) {
  char length[48];
  std::snprintf(length, sizeof length, "for %.2f s", options.seconds);
  Say("recording " + InputsText(options, device) + " of " + Quoted(DeviceName(device)) +
      ", the first input device, into " + options.target + " " +
      (wanted != 0 ? std::string(length) : std::string("until stopped (Ctrl-C)")));
}

// One capture stream of the recording: its channel's samples queued for
// the main thread.
struct Lane {
  Lane(IOM_DRIVER* driver, long channel, uint64_t limit)
      : queue(kQueueSeconds * kCaptureRate), context(&queue, limit),
        block(driver, StreamKind::kCapture, static_cast<int16_t>(channel), context.UserData(),
              &CaptureContext::DataCallback, nullptr) {}
  SampleQueue queue;
  CaptureContext context;
  StreamBlock block;
};
using Lanes = std::vector<std::unique_ptr<Lane>>;

// The lane with the fewest samples: once it is done, all are.
Lane* Slowest(const Lanes& lanes) {
  Lane* slowest = lanes.front().get();
  for (const std::unique_ptr<Lane>& lane : lanes)
    if (lane->context.Samples() < slowest->context.Samples()) slowest = lane.get();
  return slowest;
}

bool DrainAll(const Lanes& lanes, FrameInterleaver* frames, Output* output) {
  for (size_t i = 0; i < lanes.size(); ++i)
    if (!lanes[i]->queue.DrainTo(frames->Lane(i))) return false;
  return frames->Flush(output);
}

// Whether the lanes' counts stay close; else the two furthest apart.
bool InStep(const Lanes& lanes, Take* take) {
  size_t most = 0;
  size_t least = 0;
  for (size_t i = 0; i < lanes.size(); ++i) {
    if (lanes[i]->context.Samples() > lanes[most]->context.Samples()) most = i;
    if (lanes[i]->context.Samples() < lanes[least]->context.Samples()) least = i;
  }
  const uint64_t apart = lanes[most]->context.Samples() - lanes[least]->context.Samples();
  if (apart <= kOutOfStep) return true;
  take->ahead = most;
  take->behind = least;
  take->apart = apart;
  return false;
}

// Writes out what the capture delivers while it runs, until its limit, a
// signal, a stall, a failed write or streams out of step.
Outcome Watch(const Lanes& lanes, FrameInterleaver* frames, Output* output, double seconds,
              Progress* progress, Take* take) {
  StallWatch stall(0);
  for (;;) {
    Lane* slowest = Slowest(lanes);
    const bool done = slowest->context.WaitUntilDone(kPollInterval);
    const uint64_t count = Slowest(lanes)->context.Samples();
    const bool stalled = stall.Stalled(count);
    int peak = -1;
    bool sinkFailed = false;
    for (const std::unique_ptr<Lane>& lane : lanes) {
      peak = std::max(peak, lane->context.TakePeak());
      sinkFailed = sinkFailed || lane->context.SinkFailed();
    }
    take->loudest = std::max(take->loudest, peak);
    progress->Update(static_cast<double>(count) / kCaptureRate, seconds, peak);
    if (!DrainAll(lanes, frames, output)) return Outcome::kSinkFailed;
    if (sinkFailed) return Outcome::kBehind;
    if (!InStep(lanes, take)) return Outcome::kOutOfStep;
    if (done) return Outcome::kDone;
    if (Interrupted()) return Outcome::kInterrupted;
    if (stalled) return Outcome::kStalled;
  }
}

// Records the input channels into the output, at most `limit` frames (0: no
// limit), and completes the output. kExitOk with `take` filled in, else the
// reason printed and its exit code returned.
int Record(IOM_DRIVER* driver, const RecordOptions& options, uint64_t limit, Output* output,
           Take* take) {
  Lanes lanes;
  for (long channel : options.channels) {
    lanes.push_back(std::make_unique<Lane>(driver, channel, limit));
    int code = lanes.back()->block.Open();
    if (code != kExitOk || (code = lanes.back()->block.Attach()) != kExitOk) return code;
  }
  FrameInterleaver frames(lanes.size());
  Progress progress("recording");
  // One StartAll for every stream: they see the same periods of the device.
  ActiveRun run(driver);
  take->outcome = Watch(lanes, &frames, output, options.seconds, &progress, take);
  run.Stop();
  progress.Finish();
  for (const std::unique_ptr<Lane>& lane : lanes) {
    lane->block.Close();
    take->loudest = std::max(take->loudest, lane->context.TakePeak());
  }
  // The samples that came before the halt, unless their target already
  // failed; a lane's samples past the others' end are dropped.
  if (take->outcome != Outcome::kSinkFailed &&
      (!DrainAll(lanes, &frames, output) || !output->Finish()))
    take->outcome = Outcome::kSinkFailed;
  take->kept = frames.Frames();
  const int closed = output->Close();
  // After a failed write the close fails too; the report says what was kept.
  return take->outcome == Outcome::kSinkFailed ? kExitOk : closed;
}

int Report(const RecordOptions& options, const IOM_DEVICE& device, const Output& output,
           const Take& take, bool filled) {
  const std::string& target = options.target;
  const size_t channels = options.channels.size();
  const std::string kept = Summary(take.kept, channels);
  const std::string wrote = "wrote " + kept + " to " + target;
  std::string numbers;
  for (size_t i = 0; i < channels; ++i)
    numbers += (i == 0 ? "" : ", ") + std::to_string(options.channels[i]);
  if (take.kept > 0 && take.loudest == 0)
    Say("the recording is digital silence: every sample is 0; is anything playing into input" +
        std::string(channels == 1 ? " " : "s ") + numbers + "?");
  switch (take.outcome) {
  case Outcome::kSinkFailed:
    if (options.toStream && output.ReaderClosed()) {
      Say("the reader of standard output closed it: " + wrote);
      return kExitOk;
    }
    return Fail(kExitFile, "writing to " + target + " failed after " + kept +
                               (options.toStream ? ""
                                                 : "; the disk may be full; " + target +
                                                       " holds the " + kept + " written before"));
  case Outcome::kBehind:
    return Fail(kExitFile, "writing to " + target + " fell " + std::to_string(kQueueSeconds) +
                               " s behind the recording, so it was ended; " + target +
                               " holds the first " + kept);
  case Outcome::kStalled:
    return Fail(kExitFailed, "no samples arrived from input" +
                                 std::string(channels == 1 ? " " : "s ") + numbers + " of " +
                                 Quoted(DeviceName(device)) + " for " + SecondsText(kStallTimeout) +
                                 ": the device is not running; " + target + " holds the " + kept +
                                 " that came");
  case Outcome::kOutOfStep:
    return Fail(kExitFailed,
                "the capture of input " + std::to_string(options.channels[take.behind]) + " fell " +
                    std::to_string(take.apart) + " samples behind that of input " +
                    std::to_string(options.channels[take.ahead]) +
                    ": its stream holds a second and drops what does not fit, which would put "
                    "the file's channels out of step for good, so the recording was ended; " +
                    target + " holds the " + kept + " before");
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
  ConnectInputs(options.channels, options.ports);
  if ((code = session.OpenForChannel(module, Session::Direction::kInput, options.channels.front(),
                                     &device)) != kExitOk)
    return code;
  for (long channel : options.channels)
    if ((code = RequireChannel(*device, "input", channel)) != kExitOk) return code;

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
  static const std::string help = std::string(kHelpHead) + RecordFilesNote() + kHelpTail;
  static const Command command{"record",
                               help.c_str(),
                               {{"--channel", OptionValue::kRequired},
                                {"--connect", OptionValue::kRequired},
                                {"--seconds", OptionValue::kRequired}},
                               Run};
  return command;
}

} // namespace iomhost
