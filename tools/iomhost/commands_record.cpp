/*
 * Records one input channel into a sound file or, as a WAV stream, onto standard output. Run
 * checks the command line, opens the session, then the target, and only then the capture stream.
 * The callback feeds a CaptureContext, which passes samples on to a SampleQueue; the main thread
 * wakes at least every 100 ms, drains that queue into a FileSink or StreamSink and decides whether
 * to go on. The ending has a fixed order: stop the run, close the stream, drain the rest, finish
 * the target, then report.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "active_run.h"
#include "capture_context.h"
#include "commands.h"
#include "console.h"
#include "device_record.h"
#include "exit_codes.h"
#include "file_system.h"
#include "progress.h"
#include "report.h"
#include "sample_queue.h"
#include "session.h"
#include "sound_file.h"
#include "status_text.h"
#include "stream_block.h"
#include "wav_stream.h"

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

// One day. The help text and the usage error in Run both spell out 86400, so the three must change
// together.
constexpr double kMaxSeconds = 86400;
// No sample for this long after the start means the device is not running.
constexpr auto kStallTimeout = std::chrono::seconds(10);
// The longest that one pass of the recording loop waits, and so roughly how late an interrupt or a
// stall is noticed while the writing keeps up.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// How far the writing may fall behind the capture before the recording is
// given up: a full disk, or a reader of standard output that stopped reading.
constexpr size_t kQueueSeconds = 30;

// The main thread only, fed by the sample queue.
class FileSink : public SampleSink {
public:
  // The writer is borrowed: it must outlive the sink, and Run closes it itself.
  explicit FileSink(SoundFileWriter* writer) : writer_(writer) {}
  bool Consume(const int16_t* samples, size_t count) override {
    return writer_->Write(samples, count);
  }

private:
  SoundFileWriter* writer_;
};

// The main thread only, fed by the sample queue.
class StreamSink : public SampleSink {
public:
  // Completes the stream only if the last write succeeded. After a failure the old result stays in
  // place, so that ReaderClosed can still tell why the writing ended.
  bool Finish() {
    if (result_ == StreamResult::kDone) result_ = stream_.Finish();
    return result_ == StreamResult::kDone;
  }
  bool Consume(const int16_t* samples, size_t count) override {
    // Each write replaces the result, so a caller has to stop at the first false or the cause is
    // lost.
    result_ = stream_.Write(samples, count);
    return result_ == StreamResult::kDone;
  }
  WavStream& Stream() { return stream_; }
  // Separates a reader that went away, which Run reports as a normal end, from a write that really
  // failed.
  bool ReaderClosed() const { return result_ == StreamResult::kClosed; }

private:
  WavStream stream_;
  StreamResult result_ = StreamResult::kDone;
};

std::string Summary(uint64_t samples) {
  char seconds[32];
  // At 44,100 Hz, 66150 samples give " (1.50 s)".
  std::snprintf(seconds, sizeof seconds, " (%.2f s)", static_cast<double>(samples) / kCaptureRate);
  return Count(samples, "sample") + seconds;
}

int Run(const CommandLine& line, const ModuleLocation& module) {
  long channel = 0;
  int code = ReadChannel("record", line, &channel);
  if (code != kExitOk) return code;
  if (line.Positionals().size() != 1)
    return UsageError("record", "record needs exactly one output file, or - for standard output");
  const std::string& path = line.Positionals()[0];
  const bool toStream = path == kStandardStream;
  const std::string target = toStream ? "standard output" : path;
  double seconds = 0;
  // Without the option seconds stays 0, which below stands for a recording without a set length.
  if (line.Has("--seconds") && !ParseSeconds(line.Value("--seconds"), kMaxSeconds, &seconds))
    return UsageError("record",
                      "--seconds takes a number of seconds above 0 and at most 86400, not " +
                          Quoted(line.Value("--seconds")));
  std::string supported;
  if (!toStream && !WritableName(path, &supported))
    return UsageError("record", "cannot record into " + Quoted(path) +
                                    ": its extension names no format that iomhost writes; "
                                    "it writes " +
                                    supported);
  if (!toStream && KindOfPath(path) == PathKind::kDirectory)
    return Fail(kExitFile, "cannot record into " + Quoted(path) +
                               ": it is a folder; name a file in it (" + path + "/take.wav)");
  if (toStream && StandardOutputIsTerminal())
    return UsageError("record", "standard output is a terminal, and record - writes a WAV "
                                "stream there; redirect it to a file or a pipe");

  // From here on a signal is a request to stop, so that one arriving at any
  // moment ends the recording with its file complete.
  InstallInterruptHandler();
  Session session;
  if ((code = session.Open(module)) != kExitOk) return code;
  const IOM_DEVICE* device = nullptr;
  if ((code = session.RequireFirstInput(&device)) != kExitOk) return code;
  if ((code = RequireChannel(*device, "input", channel)) != kExitOk) return code;

  SoundFileWriter writer;
  FileSink fileSink(&writer);
  StreamSink streamSink;
  std::string reason;
  // 0 means no set length, so a tiny request must not round down to it: 0.00001 s is 0.441
  // samples, which rounds to 0 and is raised to 1. An ordinary 2.5 s gives 110250.
  const uint64_t wanted =
      seconds > 0
          ? std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(seconds * kCaptureRate)))
          : 0;
  // The target is opened before the capture stream, so a path that cannot be created is reported
  // before any recording starts.
  if (toStream)
    streamSink.Stream().Begin(kCaptureRate, wanted);
  else if (!writer.Create(path, kCaptureRate, &reason))
    return Fail(kExitFile, reason);
  // 0 means that the target sets no bound of its own.
  const uint64_t room = toStream ? 0 : writer.SampleLimit();
  // The smaller bound wins. With room for 1000 samples, a request for 400 keeps the limit at 400,
  // while a request for 2000, or one without a length, gives 1000 and sets endsAtRoom for the
  // closing message.
  const bool endsAtRoom = room != 0 && (wanted == 0 || room < wanted);
  const uint64_t limit = endsAtRoom ? room : wanted;
  char length[48];
  std::snprintf(length, sizeof length, "for %.2f s", seconds);
  Say("recording input " + std::to_string(channel) + " (" +
      ChannelName(*device, static_cast<int>(channel)) + ") of " + Quoted(DeviceName(*device)) +
      ", the first input device, into " + target + " " +
      (wanted != 0 ? std::string(length) : std::string("until stopped (Ctrl-C)")));

  SampleSink* sink = toStream ? static_cast<SampleSink*>(&streamSink) : &fileSink;
  // Room for 30 s, which is 1,323,000 samples at 44,100 Hz. The objects from here to the ActiveRun
  // are destroyed in reverse order, so on an early exit the run stops before the stream, the
  // context and the queue that its callbacks use go away.
  SampleQueue queue(kQueueSeconds * kCaptureRate);
  CaptureContext context(&queue, limit);
  StreamBlock block(session.Driver(), IOM_STREAM_CAPTURE, static_cast<int16_t>(channel),
                    context.UserData(), &CaptureContext::DataCallback, nullptr);
  int32_t status = block.Open();
  if (status != IOM_OK)
    return Fail(kExitFailed, "the module could not open a capture stream: " + StatusText(status));
  // Attaching has to come before the ActiveRun below, which starts only the streams that are
  // attached by then.
  if ((status = block.Attach()) != IOM_OK)
    return Fail(kExitFailed,
                "the module could not attach the capture stream: " + StatusText(status));

  enum class Outcome {
    kDone,
    kInterrupted,
    kStalled,
    kSinkFailed,
    kBehind
  } outcome = Outcome::kDone;
  Progress progress("recording");
  ActiveRun run(session.Driver());
  uint64_t lastCount = 0;
  // Counting from the start lets the stall check catch a device that never delivers a single
  // sample.
  auto lastArrival = std::chrono::steady_clock::now();
  // -1 means that no sample was seen, 0 that all of them were zero; the silence message relies on
  // the difference.
  int loudest = -1;
  for (;;) {
    // Taken before the drain: the context reports done only after its last samples are in the
    // queue, so the drain in this same pass still picks them up.
    bool done = context.WaitUntilDone(kPollInterval);
    uint64_t count = context.Samples();
    auto now = std::chrono::steady_clock::now();
    if (count != lastCount) {
      lastCount = count;
      lastArrival = now;
    }
    // Taking the peak also resets it, so the meter shows the level since the previous pass while
    // loudest keeps the maximum of the whole recording.
    const int peak = context.TakePeak();
    loudest = std::max(loudest, peak);
    progress.Update(static_cast<double>(count) / kCaptureRate, seconds, peak);
    if (!queue.DrainTo(sink)) {
      outcome = Outcome::kSinkFailed;
      break;
    }
    // The context's sink is the queue, so a failure here means that the queue refused samples.
    // WaitUntilDone returns true for this case too, so it must be tested before done, or a
    // recording that was cut short would count as complete.
    if (context.SinkFailed()) {
      outcome = Outcome::kBehind;
      break;
    }
    // Tested before the interrupt, so a Ctrl-C that arrives as the requested length is reached
    // still counts as a normal end.
    if (done) break;
    if (Interrupted()) {
      outcome = Outcome::kInterrupted;
      break;
    }
    // The clock restarts whenever the count has grown, so this also ends a recording whose device
    // stops halfway.
    if (now - lastArrival > kStallTimeout) {
      outcome = Outcome::kStalled;
      break;
    }
  }
  // Stopping waits for the workers that call the callback, so nothing is added to the queue after
  // this and the drain below is the last one needed.
  run.Stop();
  progress.Finish();
  block.Close();
  // Picks up the level of samples that arrived after the loop last took the peak.
  loudest = std::max(loudest, context.TakePeak());
  // The samples that came before the halt, unless their target already failed.
  if (outcome != Outcome::kSinkFailed && !queue.DrainTo(sink)) outcome = Outcome::kSinkFailed;
  if (toStream && outcome != Outcome::kSinkFailed && !streamSink.Finish())
    outcome = Outcome::kSinkFailed;
  // Asked of the queue, since context.Samples() counts samples as soon as the queue accepts them,
  // written or not.
  const uint64_t kept = queue.Delivered();
  // The file is closed whatever the outcome was, and a failure to close it is reported in place of
  // that outcome.
  if (!toStream && !writer.Close(&reason))
    return Fail(kExitFile, "cannot complete " + Quoted(path) + ": " + reason);

  const std::string wrote = "wrote " + Summary(kept) + " to " + target;
  if (kept > 0 && loudest == 0)
    Say("the recording is digital silence: every sample is 0; is anything playing into input " +
        std::to_string(channel) + "?");
  switch (outcome) {
  case Outcome::kSinkFailed:
    // A reader that has had enough, such as head, is no error: the exit code is 0.
    if (toStream && streamSink.ReaderClosed()) {
      Say("the reader of standard output closed it: " + wrote);
      return kExitOk;
    }
    return Fail(kExitFile, "writing to " + target + " failed after " + Summary(kept) +
                               (toStream ? "" : "; the disk may be full"));
  case Outcome::kBehind:
    return Fail(kExitFile, "writing to " + target + " fell " + std::to_string(kQueueSeconds) +
                               " s behind the recording, so it was ended; " + target +
                               " holds the first " + Summary(kept));
  case Outcome::kStalled:
    return Fail(kExitFailed, "no samples arrived from input " + std::to_string(channel) + " of " +
                                 Quoted(DeviceName(*device)) +
                                 " for 10 s: the device is not running; " + target + " holds the " +
                                 Summary(kept) + " that came");
  case Outcome::kInterrupted:
    Say("stopped by " + InterruptName() + ": " + wrote);
    return kExitOk;
  case Outcome::kDone:
    break;
  }
  // Reaching the target's own bound is told apart from reaching the requested length, since both
  // arrive here as kDone.
  if (endsAtRoom && kept >= room) {
    Say("stopped at the 4 GiB that a WAV file can hold: " + wrote);
    return kExitOk;
  }
  Say(wrote);
  return kExitOk;
}

} // namespace

// The static is built at the first call and lives until the process ends, so callers may keep its
// address, as the command table in main does.
const Command& RecordCommand() {
  static const Command command{"record", kHelp, {{"--channel", true}, {"--seconds", true}}, Run};
  return command;
}

} // namespace iomhost
