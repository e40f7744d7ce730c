/*
 * Plays a signal on one output channel while recording the input channel of the same number, then
 * searches the recording for what was played. Run prepares a Played, either from a file or from a
 * generated tone, which holds both the samples to look for and the path the module plays.
 * PlayAndRecord attaches the playback and capture streams, runs them, and fills a MemorySink. Once
 * the streams are halted and closed, ReportMatch compares the sink with the samples and turns the
 * outcome into text and an exit code. Every step returns kExitOk or an error code, and the first
 * error ends the command.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "commands/commands.h"
#include "commands/input_spool.h"
#include "commands/loopback_analysis.h"
#include "commands/sweep_tone.h"
#include "session/active_run.h"
#include "session/capture_context.h"
#include "session/card_ports.h"
#include "session/device_record.h"
#include "session/player.h"
#include "session/session.h"
#include "session/stall_watch.h"
#include "session/stream_block.h"
#include "session/timings.h"
#include "sound/sound_file.h"
#include "sound/temporary_file.h"
#include "system/console.h"
#include "system/standard_streams.h"
#include "terminal/exit_codes.h"
#include "terminal/progress.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

// The 1 s, 10 s and 44,100 Hz in this text repeat kToneSeconds, kMaxFileSeconds and kCaptureRate,
// so a change to one of those must be made here too.
const char kHelp[] =
    "Usage: iomhost loopback [--channel N] [--connect OUT,IN] [--module PATH] [FILE]\n"
    "\n"
    "Plays FILE, or a generated 1 s sweep tone, on output channel N (default 0) of\n"
    "the first output device while recording input channel N of the same device,\n"
    "then tells whether the recording holds the played samples and at what delay\n"
    "from the start of the recording, in samples and milliseconds.\n"
    "\n"
    "The virtual card feeds each output channel back to the input channel with the\n"
    "same number. On a real sound card, connect output N to input N with a cable;\n"
    "the signal then changes on the way, and a close likeness (normalised\n"
    "correlation of 0.9 or more) counts as a match.\n"
    "\n"
    "FILE must be a 44,100 Hz file of at most 10 s that is not silent; - reads\n"
    "it from standard input. The verdict goes to standard output, progress and\n"
    "status to standard error. Exit code 0 for a match, 1 for none; Ctrl-C or\n"
    "SIGTERM interrupts the run (130 or 143).\n"
    "\n"
    "  --channel N      ASIO channel, counted from 0 as `iomhost devices` lists it\n"
    "  --connect OUT,IN the JACK card's ports: the one output N plays to, then the\n"
    "                   one input N records from, as jack_lsp names them\n"
    "                   (system:playback_1,system:capture_1); a port that does not\n"
    "                   exist ends the run with exit status 4 before it starts\n"
    "  --module PATH    the module to load (see iomhost --help)\n";

constexpr double kToneSeconds = 1.0;
constexpr double kMaxFileSeconds = 10.0;
// Recorded after the play is reported done, for the last played samples to
// come back through the card.
constexpr uint64_t kTailSamples = kCaptureRate / 2;
// Room in the recording for the time before the play starts.
constexpr uint64_t kMaxLeadSamples = static_cast<uint64_t>(kCaptureRate) * 15;

// Holds the whole recording in memory, since the comparison needs it in one piece.
class MemorySink : public SampleSink {
public:
  // Reserves up front so that appending does not reallocate while samples arrive. For 44,100
  // played samples Run asks for 44,100 + 661,500 = 705,600, about 1.4 MB.
  explicit MemorySink(size_t capacity) { samples_.reserve(capacity); }
  bool Consume(const int16_t* samples, size_t count) override {
    samples_.insert(samples_.end(), samples, samples + count);
    return true;
  }
  // Main thread, once the stream is halted.
  const std::vector<int16_t>& Samples() const { return samples_; }

private:
  std::vector<int16_t> samples_;
};

// What loopback plays: the samples to look for, and the file the module gets.
struct Played {
  std::vector<int16_t> samples;
  std::string modulePath; // as the module is given it
  std::string description;
};

// `path` is the file that is read, `name` what the messages call it; they differ when the sound
// came from standard input. The samples kept here are the reference for the comparison, so a file
// the comparison could not use is refused before any device is opened.
int LoadFile(const std::string& path, const std::string& name, Played* played) {
  SoundFileInfo info;
  std::string reason;
  if (!ReadMonoSamples(path, &info, &played->samples, &reason))
    return Fail(kExitFile, "cannot play: " + reason);
  const std::string shown = name == path ? Quoted(path) : name;
  // A truncated file is only warned about: the samples that could be read serve as the reference.
  if (!info.truncated.empty())
    Warn(shown + " is cut short: " + info.truncated + "; playing what is there");
  // The search compares sample by sample and nothing here resamples, so another rate could not
  // line up with the recording.
  if (info.rate != kCaptureRate)
    return Fail(kExitFile, shown + " is a " + std::to_string(info.rate) +
                               " Hz file, but loopback compares at 44,100 Hz, the capture rate; "
                               "convert it first (sox FILE -r 44100 out.wav)");
  // The limit is 10 × 44,100 = 441,000 samples; a file of exactly that length still passes.
  if (played->samples.size() > static_cast<size_t>(kMaxFileSeconds * kCaptureRate))
    return Fail(kExitFile, shown + " is longer than " + SecondsText(kMaxFileSeconds) +
                               ", the most loopback plays");
  const std::vector<int16_t>& samples = played->samples;
  // all_of is true for an empty range, so a file without samples is refused here as well.
  if (std::all_of(samples.begin(), samples.end(), [](int16_t sample) { return sample == 0; }))
    return Fail(kExitFile, shown + " is silent: loopback needs a signal to look for");
  played->description = name;
  return SourcePathForModule(path, &played->modulePath);
}

// Makes the tone the reference and also writes it to a WAV file, because the module is given a
// path and not samples. The caller owns the temporary file, which has to outlast the run that
// plays it.
int WriteTone(Played* played, TemporaryFile* file) {
  played->samples = SweepTone(kCaptureRate, kToneSeconds);
  played->description = "a " + SecondsText(kToneSeconds) + " sweep tone";
  if (!file->Create(".wav")) return Fail(kExitFile, "cannot create a temporary file for the tone");
  SoundFileWriter writer;
  std::string reason;
  // The calls run in order and stop at the first failure. Write gives no reason, hence the test
  // for an empty one in the message. Close counts too: a file that was not finished properly must
  // not be played.
  if (!writer.Create(file->Path(), kCaptureRate, 1, &reason) ||
      !writer.Write(played->samples.data(), played->samples.size()) || !writer.Close(&reason))
    return Fail(kExitFile, "cannot write the tone to " + Quoted(file->Path()) +
                               (reason.empty() ? "" : ": " + reason));
  return SourcePathForModule(file->Path(), &played->modulePath);
}

// The run opens the first output device, since the playback stream is
// attached first; the capture stream hears that device's inputs.
int FindDevices(const Session& session, long channel, const IOM_DEVICE** output,
                const IOM_DEVICE** input) {
  int code = session.RequireFirstOutput(output);
  if (code != kExitOk) return code;
  *input = nullptr;
  // Inputs are matched by identifier, not by list position, since the two lists need not be in the
  // same order. The null test keeps the first match.
  for (const IOM_DEVICE& candidate : session.Inputs())
    if (*input == nullptr && SameIdentifier(candidate, **output)) *input = &candidate;
  if (*input == nullptr)
    return Fail(kExitDevice, "the first output device " + Quoted(DeviceName(**output)) +
                                 " has no inputs, and loopback records on the device it plays on");
  // The channel is checked in both directions because a device may have more outputs than inputs,
  // or the reverse.
  if ((code = RequireChannel(**output, "output", channel)) != kExitOk) return code;
  return RequireChannel(**input, "input", channel);
}

// Records on after the play is done until the tail has come, counted in
// samples, not time: the recording must reach past the end of the play
// however slowly the card runs.
enum class Tail { kComplete, kInterrupted, kStalled };
// The target is relative to the count at the moment the play is done: with 60,000 samples recorded
// by then, it is 60,000 + 22,050 = 82,050. The tail also counts as complete when WaitUntilDone
// reports the capture done before the target is reached.
Tail RecordTail(CaptureContext* capture, Progress* progress,
                std::chrono::steady_clock::time_point start) {
  const uint64_t target = capture->Samples() + kTailSamples;
  StallWatch stall(capture->Samples());
  while (capture->Samples() < target && !capture->WaitUntilDone(kPollInterval)) {
    // Taken before the progress update but acted on after it, so the last state is still shown. A
    // stall is reported ahead of an interrupt seen in the same round.
    const bool stalled = stall.Stalled(capture->Samples());
    progress->Update(SecondsSince(start), kNoEnd, capture->TakePeak());
    if (stalled) return Tail::kStalled;
    if (Interrupted()) return Tail::kInterrupted;
  }
  return Tail::kComplete;
}

// kExitOk for a run that played and recorded its tail, else why it did not.
int RunResult(Player::Result result, Tail tail, const Played& played, long channel) {
  const auto stopped = [] {
    Say("stopped by " + InterruptName() + " before the loopback had a result");
    return InterruptExitCode();
  };
  // The play's result comes first: unless it is kDone no tail was recorded, and the kComplete
  // passed for it means nothing.
  switch (result) {
  case Player::Result::kNotPlayed:
    return Fail(kExitFailed, NotPlayedReason(played.description));
  case Player::Result::kInterrupted:
    return stopped();
  case Player::Result::kStuck:
    return Fail(kExitFailed, StuckReason("the play", "its length"));
  case Player::Result::kDone:
    break;
  }
  switch (tail) {
  case Tail::kInterrupted:
    return stopped();
  case Tail::kStalled:
    return Fail(kExitFailed, "samples stopped arriving from input " + std::to_string(channel) +
                                 " before the recording was complete: the device is not running");
  case Tail::kComplete:
    break;
  }
  return kExitOk;
}

// Plays once on output `channel` while recording input `channel`, and goes
// on recording for a tail after the play is done. kExitOk with the recording
// complete, else the reason is printed and its exit code returned.
int PlayAndRecord(Session& session, const Played& played, long channel, MemorySink* sink) {
  // Declared before the player and the capture block, so it is destroyed after them: the block is
  // given this object's user data for its callback.
  CaptureContext capture(sink, played.samples.size() + kMaxLeadSamples);
  // The cast keeps the value, since ReadChannel allows nothing above 32767.
  const int16_t number = static_cast<int16_t>(channel);
  Player player(session.Driver(), number);
  StreamBlock inBlock(session.Driver(), StreamKind::kCapture, number, capture.UserData(),
                      &CaptureContext::DataCallback, nullptr);
  // Each step runs only if the one before it succeeded, and `code` keeps the first failure.
  // Nothing is attached yet, so returning here needs no StopAll.
  int code = player.Open();
  if (code != kExitOk || (code = inBlock.Open()) != kExitOk ||
      (code = player.SetSource(played.modulePath)) != kExitOk)
    return code;
  // Playback first: only the attach that opens the device initialises the
  // module's decoder, and only a playback attach does that.
  if ((code = player.Attach()) != kExitOk) return code;
  if ((code = inBlock.Attach()) != kExitOk) {
    // The playback stream is in the active set now, and only StopAll takes
    // it out before its block may be closed.
    StopAll(session.Driver());
    return code;
  }

  // Starts the streams. Being declared after both blocks, it is destroyed before them on any early
  // way out.
  ActiveRun run(session.Driver());
  const double duration = static_cast<double>(played.samples.size()) / kCaptureRate;
  Progress progress("loopback");
  const auto start = std::chrono::steady_clock::now();
  // The callback lets the progress line show the level of the recording while the player runs.
  const Player::Result result =
      player.Play(&progress, duration, [&capture] { return capture.TakePeak(); });
  // After an interrupted or failed play there is no end to record past, so the tail is skipped.
  const Tail tail =
      result == Player::Result::kDone ? RecordTail(&capture, &progress, start) : Tail::kComplete;
  progress.Finish();
  // Halt first, then close: a block must not be closed while its stream is in the active set. The
  // caller reads the sink only after this function has returned.
  run.Stop();
  inBlock.Close();
  player.Close();
  return RunResult(result, tail, played, channel);
}

// Prints the two lengths before searching, so they are there to read even when no match is found.
// An exact and a similar match both give kExitOk; only kNone fails.
int ReportMatch(const std::vector<int16_t>& recording, const std::vector<int16_t>& played,
                long channel) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, " (%.2f s)",
                static_cast<double>(recording.size()) / kCaptureRate);
  WriteStandardOutputText("played " + Count(played.size(), "sample") + ", recorded " +
                          Count(recording.size(), "sample") + seconds + "\n");
  LoopbackMatch match = FindPlayed(recording, played);
  char delay[96];
  // An offset of 4,410 samples prints as 4410 × 1000 / 44100 = 100.00 ms. It includes the time the
  // recording ran before the play began, so it is not the latency of the card alone.
  std::snprintf(delay, sizeof delay, "delay %zu samples (%.2f ms) from the start of the recording",
                match.offset, static_cast<double>(match.offset) * 1000.0 / kCaptureRate);
  switch (match.kind) {
  case LoopbackMatch::kExact:
    WriteStandardOutputText("match: the recording holds all " +
                            Count(played.size(), "played sample") + " exactly; " + delay + "\n");
    return kExitOk;
  case LoopbackMatch::kSimilar: {
    char text[192];
    // The fixed words with a correlation such as 0.950 take 86 characters and `delay` at most 95,
    // so with the newline and the terminator 183 of the 192 bytes are used. Longer wording needs a
    // larger buffer.
    std::snprintf(
        text, sizeof text,
        "match: the recording holds the played signal, changed on the way (correlation %.3f); %s\n",
        match.correlation, delay);
    WriteStandardOutputText(text);
    return kExitOk;
  }
  case LoopbackMatch::kNone:
    break;
  }
  // For a failed search the offset is only where the likeness was highest, so it is worded as a
  // best guess and not as a delay.
  char best[96];
  std::snprintf(best, sizeof best, "best correlation %.3f, at sample %zu", match.correlation,
                match.offset);
  return Fail(kExitFailed,
              std::string("no match: the recording does not hold the played samples (") + best +
                  "); is output " + std::to_string(channel) + " connected to input " +
                  std::to_string(channel) +
                  "? (On JACK, JCARD_WIRING=loopback connects each out_<n> to in_<n>.)");
}

// Goes from cheap checks to costly steps: arguments first, then the sound to play, then the
// session and its devices, and last the run itself.
int Run(const CommandLine& line, const ModuleLocation& module) {
  if (line.Positionals().size() > 1)
    return UsageError("loopback", "loopback takes at most one file");
  long channel = 0;
  std::vector<std::string> ports;
  int code = ReadChannel("loopback", line, &channel);
  if (code != kExitOk || (code = ReadPorts("loopback", line, &ports)) != kExitOk) return code;
  // No ports at all is fine and leaves the wiring alone; one port, or three, cannot name an output
  // and an input.
  if (!ports.empty() && ports.size() != 2)
    return UsageError("loopback", "--connect takes two ports for a loopback, the one output " +
                                      std::to_string(channel) + " plays to and the one input " +
                                      std::to_string(channel) + " records from: OUT,IN");

  // Installed before the sound is prepared, since reading it from standard input may take long and
  // be interrupted.
  InstallInterruptHandler();
  Played played;
  // Holds the tone or a sound from standard input. It lives until Run returns, because the module
  // is handed its path only once the session is open.
  TemporaryFile temporary;
  if (line.Positionals().empty()) {
    code = WriteTone(&played, &temporary);
  } else {
    const std::string& given = line.Positionals()[0];
    std::string path;
    std::string shown;
    code = PlayableFile(given, &temporary, &path, &shown);
    if (code == kExitOk) code = LoadFile(path, given == kStandardStream ? shown : given, &played);
  }
  if (code != kExitOk) return code;

  if (!ports.empty()) {
    // The first port goes with the output and the second with the input, both under the same
    // channel number.
    ConnectOutput(channel, {ports[0]});
    ConnectInputs({channel}, {ports[1]});
  }
  Session session;
  if ((code = session.Open(module)) != kExitOk) return code;
  const IOM_DEVICE* output = nullptr;
  const IOM_DEVICE* input = nullptr;
  if ((code = FindDevices(session, channel, &output, &input)) != kExitOk) return code;
  const std::string number = std::to_string(channel);
  // Describes one end for the status line: the connection if there is one, else the channel's own
  // name in brackets.
  auto wired = [channel](bool isInput, const IOM_DEVICE& device) {
    const std::string connection = Connection(isInput, channel);
    return connection.empty() ? "(" + ChannelName(device, static_cast<int>(channel)) + ")"
                              : connection;
  };
  Say("loopback on " + Quoted(DeviceName(*output)) + ", the first output device: playing " +
      played.description + " on output " + number + " " + wired(false, *output) +
      " while recording input " + number + " " + wired(true, *input));

  // Reserved for the played length plus 15 s, the same sum PlayAndRecord gives its CaptureContext;
  // the two should change together.
  MemorySink sink(played.samples.size() + kMaxLeadSamples);
  if ((code = PlayAndRecord(session, played, channel, &sink)) != kExitOk) return code;
  return ReportMatch(sink.Samples(), played.samples, channel);
}

} // namespace

const Command& LoopbackCommand() {
  // Built once, on the first call, so the reference stays valid until the process ends. Both
  // options need a value, which Run reads through ReadChannel and ReadPorts.
  static const Command command{
      "loopback",
      kHelp,
      {{"--channel", OptionValue::kRequired}, {"--connect", OptionValue::kRequired}},
      Run};
  return command;
}

} // namespace iomhost
