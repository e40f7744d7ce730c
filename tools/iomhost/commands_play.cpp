/*
 * Plays one file through the module, once or several times, and waits for each play to be reported
 * done. Run settles the arguments and the file first, then opens the module, the device and a
 * one-channel stream, and only then enters the play loop. The stream's events reach
 * PlaybackContext through a callback, and the loop polls that context while it updates the
 * progress and watches for interrupts. The loop ends with an Outcome, which is turned into a
 * message and an exit code after the stream is closed.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include "active_run.h"
#include "commands.h"
#include "console.h"
#include "device_record.h"
#include "exit_codes.h"
#include "input_spool.h"
#include "playback_context.h"
#include "progress.h"
#include "report.h"
#include "session.h"
#include "sound_file.h"
#include "status_text.h"
#include "stream_block.h"
#include "temporary_file.h"

namespace iomhost {

namespace {

// The range of --repeat and the default channel are typed in here; they have to agree with the
// ParseInteger bounds and the starting values in Run.
const char kHelp[] =
    "Usage: iomhost play [--channel N] [--repeat K] [--module PATH] FILE\n"
    "\n"
    "Plays FILE on output channel N (default 0) of the first output device, K times\n"
    "(default 1), each play after the module has reported the one before it done.\n"
    "The module plays the file at the file's own sample rate, its channels mixed\n"
    "to one (their average), as the status line says. A file that cannot be\n"
    "decoded is refused before the module is asked to play it; a WAV file that\n"
    "holds less than its header announces is played with a warning. FILE of -\n"
    "reads the file from standard input to its end, then plays it; so does a FIFO\n"
    "or a process substitution (play <(...)), which the decoder could not read\n"
    "twice. A signal while waiting for a writer ends the command as below.\n"
    "\n"
    "Ctrl-C or SIGTERM stops the play in progress and ends the command with exit\n"
    "code 130 (Ctrl-C) or 143 (SIGTERM). Progress and status go to standard\n"
    "error; -q silences them.\n"
    "\n"
    "  --channel N    ASIO output channel, from 0, as `iomhost devices` lists it\n"
    "  --repeat K     number of plays, 1 to 10000\n"
    "  --module PATH  the module to load (see iomhost --help)\n";

// Also the longest time, roughly, that an interrupt goes unnoticed during a play, since it is
// looked at between two waits.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A play that has not ended this long after the file's own length is stuck.
constexpr double kPlayGraceSeconds = 30;
// After a stop request, how long the module gets to report the play done.
constexpr auto kStopTimeout = std::chrono::seconds(10);

int Run(const CommandLine& line, const ModuleLocation& module) {
  long channel = 0;
  int code = ReadChannel("play", line, &channel);
  if (code != kExitOk) return code;
  if (line.Positionals().size() != 1)
    return UsageError("play", "play needs exactly one file to play, or - for standard input");
  long repeat = 1;
  if (line.Has("--repeat") && !ParseInteger(line.Value("--repeat"), 1, 10000, &repeat))
    return UsageError("play", "--repeat takes a number of plays from 1 to 10000, not " +
                                  Quoted(line.Value("--repeat")));

  // Has to come before PlayableFile, which may block on a stream and asks Interrupted() to tell a
  // stop from a failure.
  InstallInterruptHandler();
  const std::string& given = line.Positionals()[0];
  const bool fromStream = given == kStandardStream;
  // Declared before session, so it is destroyed after it: the spooled file's owner outlives the
  // module's use of the path.
  TemporaryFile spool;
  std::string path;
  std::string shown;
  if ((code = PlayableFile(given, &spool, &path, &shown)) != kExitOk) return code;
  // shown is quoted for messages, while the status lines name a file as it was typed. For - the
  // typed name would say little, so the words from PlayableFile are used. A FIFO counts as a typed
  // name here, although it was spooled as well.
  const std::string name = fromStream ? shown : given;
  SoundFileInfo info;
  std::string reason;
  if (!InspectSoundFile(path, &info, &reason)) {
    // A spooled stream is named as the user gave it, not as its temporary file.
    const std::string spooled = Quoted(path);
    for (size_t at; path != given && (at = reason.find(spooled)) != std::string::npos;)
      reason.replace(at, spooled.size(), shown);
    return Fail(kExitFile, "cannot play: " + reason);
  }
  // A spooled stream is all that arrived: a size its writer could not know
  // (sox writes 0x7FFFF000 to a pipe) is no cut.
  if (!info.truncated.empty() && path == given)
    Warn(shown + " is cut short: " + info.truncated + "; playing what is there");
  std::string modulePath;
  if ((code = SourcePathForModule(path, &modulePath)) != kExitOk) return code;
  // Length of one play, which also sets the limit for a stuck one: 441,000 frames at 44,100 Hz are
  // 10 s, so the loop gives up after 40 s.
  const double duration = static_cast<double>(info.frames) / info.rate;

  Session session;
  if ((code = session.Open(module)) != kExitOk) return code;
  const IOM_DEVICE* device = nullptr;
  if ((code = session.RequireFirstOutput(&device)) != kExitOk) return code;
  if ((code = RequireChannel(*device, "output", channel)) != kExitOk) return code;

  char details[96];
  const std::string channels = Count(static_cast<unsigned long long>(info.channels), "channel") +
                               (info.channels > 1 ? " mixed to one" : "");
  // Starts inside one bracket and ends inside the next: the format name goes before it and the
  // channel name after it. snprintf cuts the text at the size of the buffer.
  std::snprintf(details, sizeof details, ", %d Hz, %s, %.2f s) on output %ld (", info.rate,
                channels.c_str(), duration, channel);
  Say("playing " + name + " (" + info.format + details +
      ChannelName(*device, static_cast<int>(channel)) + ") of " + Quoted(DeviceName(*device)) +
      ", the first output device" + (repeat == 1 ? "" : ", " + std::to_string(repeat) + " times"));

  // Declared before block, so it is destroyed after it. The stream holds the pointer from
  // UserData() and its callback uses it, so the context must live at least as long as the stream.
  PlaybackContext context;
  StreamBlock block(session.Driver(), 1, static_cast<int16_t>(channel), context.UserData(), nullptr,
                    &PlaybackContext::EventCallback);
  int32_t status = block.Open();
  if (status != IOM_OK)
    return Fail(kExitFailed, "the module could not open a playback stream: " + StatusText(status));
  IOM_STREAM* stream = block.Block();
  // The operations are function pointers that the module fills in, so they are checked once here,
  // before the first call through them.
  if (stream->pfnSetSource == nullptr || stream->pfnPlay == nullptr || stream->pfnStop == nullptr)
    return Fail(kExitFailed, "the module's playback stream offers no play operations");
  // The source is set once, before the stream is attached; repeated plays only call pfnPlay again.
  if ((status = stream->pfnSetSource(stream, modulePath.c_str())) != IOM_OK)
    return Fail(kExitFailed, "the module did not take the file: " + StatusText(status));
  if ((status = block.Attach()) != IOM_OK)
    return Fail(kExitFailed,
                "the module could not attach the playback stream: " + StatusText(status));

  enum class Outcome { kDone, kNotPlayed, kInterrupted, kStuck } outcome = Outcome::kDone;
  ActiveRun run(session.Driver());
  long played = 0;
  while (played < repeat && outcome == Outcome::kDone) {
    std::string label =
        repeat == 1 ? "playing"
                    : "play " + std::to_string(played + 1) + " of " + std::to_string(repeat);
    Progress progress(label);
    // The count is taken before pfnPlay. Taken afterwards, it could already include a very short
    // play, and the wait below would look for one more report that does not come.
    const uint32_t before = context.PlaysDone();
    const auto start = std::chrono::steady_clock::now();
    stream->pfnPlay(stream, 1);
    // A report made on this thread came from within pfnPlay itself, before it returned, which
    // means that no worker took up the play. Without this test it would pass for a finished play.
    if (context.LastReportOn(std::this_thread::get_id())) {
      outcome = Outcome::kNotPlayed;
      break;
    }
    while (!context.WaitForPlaysDone(before, kPollInterval)) {
      double elapsed =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      progress.Update(elapsed, duration, -1);
      // Checked only when a wait has run out without a report, so a play that ends in time is
      // counted as done even if a signal arrives just then.
      if (Interrupted() || elapsed > duration + kPlayGraceSeconds) {
        // An interrupt wins over the time limit when both apply, so that the user gets the exit
        // code of the signal.
        outcome = Interrupted() ? Outcome::kInterrupted : Outcome::kStuck;
        stream->pfnStop(stream);
        // Gives the module time to report the stopped play before the stream is closed below. The
        // wait is bounded, so a silent module cannot hold the command here.
        context.WaitForPlaysDone(before, kStopTimeout);
        break;
      }
    }
    progress.Finish();
    if (outcome == Outcome::kDone) ++played;
  }
  // Each outcome passes through here, so the run is stopped and the stream closed before any
  // message or return.
  run.Stop();
  block.Close();

  switch (outcome) {
  case Outcome::kNotPlayed:
    return Fail(kExitFailed,
                "the module did not play " + shown +
                    ": it reported the play done at once, so its playback worker did not start "
                    "(its decoder may not read this file)");
  case Outcome::kInterrupted:
    // played counts finished plays only, so the one cut short is played + 1: a stop during the
    // second of three reads 2 of 3.
    Say("stopped by " + InterruptName() + " during play " + std::to_string(played + 1) + " of " +
        std::to_string(repeat));
    return InterruptExitCode();
  case Outcome::kStuck:
    return Fail(kExitFailed, "play " + std::to_string(played + 1) + " did not end " +
                                 std::to_string(static_cast<int>(kPlayGraceSeconds)) +
                                 " s after the file's length: the device may not be running");
  case Outcome::kDone:
    break;
  }
  Say("played " + name + " " + Count(static_cast<unsigned long long>(repeat), "time"));
  return kExitOk;
}

} // namespace

const Command& PlayCommand() {
  // Lists only the options that belong to play; the module reaches Run as an argument of its own.
  static const Command command{"play", kHelp, {{"--channel", true}, {"--repeat", true}}, Run};
  return command;
}

} // namespace iomhost
