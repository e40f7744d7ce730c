#include <chrono>
#include <cstdio>
#include <thread>

#include "active_run.h"
#include "commands.h"
#include "console.h"
#include "device_record.h"
#include "exit_codes.h"
#include "playback_context.h"
#include "progress.h"
#include "report.h"
#include "session.h"
#include "sound_file.h"
#include "status_text.h"
#include "stream_block.h"

namespace iomhost {

namespace {

const char kHelp[] =
    "Usage: iomhost play [--channel N] [--repeat K] [--module PATH] FILE\n"
    "\n"
    "Plays FILE on output channel N (default 0) of the first output device, K times\n"
    "(default 1), each play after the module has reported the one before it done.\n"
    "The module plays the file at the file's own sample rate. A file that cannot be\n"
    "decoded is refused before the module is asked to play it.\n"
    "\n"
    "Ctrl-C stops the play in progress and ends the command.\n"
    "\n"
    "  --channel N    ASIO output channel, counted from 0 as `iomhost devices` lists it\n"
    "  --repeat K     number of plays, 1 to 10000\n"
    "  --module PATH  the module to load (default: qo_asio.iom beside iomhost)\n";

constexpr auto kPollInterval = std::chrono::milliseconds(100);
// A play that has not ended this long after the file's own length is stuck.
constexpr double kPlayGraceSeconds = 30;
// After a stop request, how long the module gets to report the play done.
constexpr auto kStopTimeout = std::chrono::seconds(10);

int Run(const CommandLine& line, const std::string& modulePath) {
  if (line.Positionals().size() != 1)
    return Fail(kExitUsage, "play needs exactly one file to play (see iomhost play --help)");
  const std::string& path = line.Positionals()[0];
  long channel = 0;
  int code = ReadChannel(line, &channel);
  if (code != kExitOk) return code;
  long repeat = 1;
  if (line.Has("--repeat") && !ParseInteger(line.Value("--repeat"), 1, 10000, &repeat))
    return Fail(kExitUsage,
                "--repeat takes a number of plays from 1 to 10000, not " + Quoted(line.Value("--repeat")));

  SoundFileInfo info;
  std::string reason;
  if (!InspectSoundFile(path, &info, &reason)) return Fail(kExitFile, "cannot play: " + reason);
  if ((code = RequireSourcePath(path)) != kExitOk) return code;
  const double duration = static_cast<double>(info.frames) / info.rate;

  Session session;
  if ((code = session.Open(modulePath)) != kExitOk) return code;
  const IOM_DEVICE* device = nullptr;
  if ((code = session.RequireFirstOutput(&device)) != kExitOk) return code;
  if ((code = RequireChannel(*device, "output", channel)) != kExitOk) return code;

  std::printf(
      "playing %s (%s, %d Hz, %d channel%s, %.2f s) on output %ld (%s) of %s, the first output "
      "device%s\n",
      path.c_str(), info.format.c_str(), info.rate, info.channels, info.channels == 1 ? "" : "s", duration,
      channel, ChannelName(*device, static_cast<int>(channel)).c_str(), Quoted(DeviceName(*device)).c_str(),
      repeat == 1 ? "" : (", " + std::to_string(repeat) + " times").c_str());

  PlaybackContext context;
  StreamBlock block(session.Driver(), 1, static_cast<int16_t>(channel), context.UserData(), nullptr,
                    &PlaybackContext::EventCallback);
  int32_t status = block.Open();
  if (status != IOM_OK)
    return Fail(kExitFailed, "the module could not open a playback stream: " + StatusText(status));
  IOM_STREAM* stream = block.Block();
  if (stream->pfnSetSource == nullptr || stream->pfnPlay == nullptr || stream->pfnStop == nullptr)
    return Fail(kExitFailed, "the module's playback stream offers no play operations");
  if ((status = stream->pfnSetSource(stream, path.c_str())) != IOM_OK)
    return Fail(kExitFailed, "the module did not take the file: " + StatusText(status));
  if ((status = block.Attach()) != IOM_OK)
    return Fail(kExitFailed, "the module could not attach the playback stream: " + StatusText(status));

  enum class Outcome { kDone, kNotPlayed, kInterrupted, kStuck } outcome = Outcome::kDone;
  InstallInterruptHandler();
  ActiveRun run(session.Driver());
  long played = 0;
  while (played < repeat && outcome == Outcome::kDone) {
    std::string label =
        repeat == 1 ? "playing" : "play " + std::to_string(played + 1) + " of " + std::to_string(repeat);
    Progress progress(StandardOutputIsTerminal(), label);
    const uint32_t before = context.PlaysDone();
    const auto start = std::chrono::steady_clock::now();
    stream->pfnPlay(stream, 1);
    if (context.LastReportOn(std::this_thread::get_id())) {
      outcome = Outcome::kNotPlayed;
      break;
    }
    while (!context.WaitForPlaysDone(before, kPollInterval)) {
      double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      progress.Update(elapsed, duration, -1);
      if (Interrupted() || elapsed > duration + kPlayGraceSeconds) {
        outcome = Interrupted() ? Outcome::kInterrupted : Outcome::kStuck;
        stream->pfnStop(stream);
        context.WaitForPlaysDone(before, kStopTimeout);
        break;
      }
    }
    progress.Finish();
    if (outcome == Outcome::kDone) ++played;
  }
  run.Stop();
  block.Close();

  switch (outcome) {
  case Outcome::kNotPlayed:
    return Fail(kExitFailed, "the module did not play " + Quoted(path) +
                                 ": it reported the play done at once, so its playback worker did not start "
                                 "(its decoder may not read this file)");
  case Outcome::kInterrupted:
    std::printf("stopped by Ctrl-C during play %ld of %ld\n", played + 1, repeat);
    return kExitInterrupted;
  case Outcome::kStuck:
    return Fail(kExitFailed, "play " + std::to_string(played + 1) + " did not end " +
                                 std::to_string(static_cast<int>(kPlayGraceSeconds)) +
                                 " s after the file's length: the device may not be running");
  case Outcome::kDone: break;
  }
  std::printf("played %s %ld time%s\n", path.c_str(), repeat, repeat == 1 ? "" : "s");
  return kExitOk;
}

} // namespace

const Command& PlayCommand() {
  static const Command command{"play", kHelp, {{"--channel", true}, {"--repeat", true}}, Run};
  return command;
}

} // namespace iomhost
