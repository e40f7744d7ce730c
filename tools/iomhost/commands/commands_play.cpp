/*
 * Implements the play command, which checks one sound file and has the module play it one or more
 * times on an output channel. Run drives the steps in order: options, file, session, player,
 * plays, report. Each step before the plays returns an exit code, and the first that is not
 * kExitOk ends the command. PlayFile carries what the file check found into the status line, the
 * player and the final message. The count of finished plays links the play loop to the report,
 * which derives from it the number of the play that failed.
 */
#include <cstdio>

#include "commands/commands.h"
#include "commands/input_spool.h"
#include "session/active_run.h"
#include "session/card_ports.h"
#include "session/device_record.h"
#include "session/player.h"
#include "session/session.h"
#include "sound/sound_file.h"
#include "sound/temporary_file.h"
#include "system/console.h"
#include "system/standard_streams.h"
#include "terminal/exit_codes.h"
#include "terminal/progress.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

// The defaults and the 1 to 10000 limit stated here are repeated in PlayOptions and ReadOptions,
// so a change to one needs the others.
const char kHelp[] =
    "Usage: iomhost play [--channel N] [--connect PORT[,PORT...]] [--repeat K]\n"
    "                    [--module PATH] FILE\n"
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
    "code 130 (Ctrl-C) or 143 (SIGTERM). Status goes to standard error, and\n"
    "progress too on a terminal (with --progress also elsewhere); -q silences\n"
    "both.\n"
    "\n"
    "  --channel N      ASIO output channel, from 0, as `iomhost devices` lists it\n"
    "  --connect PORTS  the JACK card's ports the channel plays to, separated by\n"
    "                   commas, as jack_lsp names them: one, or several that all\n"
    "                   get the same samples (system:playback_1,system:playback_2\n"
    "                   for both speakers); a port that does not exist ends the\n"
    "                   run with exit status 4 before anything is played\n"
    "  --repeat K       number of plays, 1 to 10000\n"
    "  --module PATH    the module to load (see iomhost --help)\n";

struct PlayOptions {
  long channel = 0;
  std::vector<std::string> ports; // --connect; empty without it
  std::string given;              // the file as the user named it, or - for standard input
  long repeat = 1;
};

int ReadOptions(const CommandLine& line, PlayOptions* options) {
  int code = ReadChannel("play", line, &options->channel);
  if (code != kExitOk || (code = ReadPorts("play", line, &options->ports)) != kExitOk) return code;
  if (line.Positionals().size() != 1)
    return UsageError("play", "play needs exactly one file to play, or - for standard input");
  options->given = line.Positionals()[0];
  // Without --repeat the default of 1 stays. The lower bound of 1 means the play loop runs at
  // least once.
  if (line.Has("--repeat") && !ParseInteger(line.Value("--repeat"), 1, 10000, &options->repeat))
    return UsageError("play", "--repeat takes a number of plays from 1 to 10000, not " +
                                  Quoted(line.Value("--repeat")));
  return kExitOk;
}

// The file to play, checked and ready for the module.
struct PlayFile {
  // Run declares its PlayFile before the session and the player, so it is destroyed after both and
  // the spool outlives every play.
  TemporaryFile spool; // a stream from standard input or a FIFO, read to its end
  std::string name;    // as the messages name the file
  std::string shown;   // quoted, or what stands for the stream
  // Goes to Player::SetSource only; messages use name or shown.
  std::string modulePath;
  SoundFileInfo info;
  double duration = 0; // seconds
};

// Fills `file` or returns an exit code. Throughout, path != given means that the input was spooled
// to a temporary file.
int PrepareFile(const std::string& given, PlayFile* file) {
  std::string path;
  int code = PlayableFile(given, &file->spool, &path, &file->shown);
  if (code != kExitOk) return code;
  file->name = given == kStandardStream ? file->shown : given;
  std::string reason;
  // A reference bound before the inspection fills file->info, so the checks below see the
  // inspected values.
  const SoundFileInfo& info = file->info;
  const bool inspected = InspectSoundFile(path, &file->info, &reason);
  // Both limits are inclusive. A file that breaks one was still inspected successfully, so it is
  // the non-empty reason that gets it refused below.
  if (inspected && (info.rate < kDecodedRateMin || info.rate > kDecodedRateMax)) {
    reason = Quoted(path) + " has a sample rate of " + std::to_string(info.rate) +
             " Hz; the module decodes " + std::to_string(kDecodedRateMin) + " to " +
             std::to_string(kDecodedRateMax) + " Hz";
  } else if (inspected && info.channels > kDecodedChannelsMax) {
    reason = Quoted(path) + " has " + std::to_string(info.channels) +
             " channels; the module decodes at most " + std::to_string(kDecodedChannelsMax);
  }
  if (!inspected || !reason.empty()) {
    // A spooled stream is named as the user gave it, not as its temporary file.
    const std::string spooled = Quoted(path);
    // The search starts over after each replacement, so it ends only because file->shown does not
    // contain the quoted temporary path. For an unspooled file the first test fails and the reason
    // stays as it is.
    for (size_t at; path != given && (at = reason.find(spooled)) != std::string::npos;)
      reason.replace(at, spooled.size(), file->shown);
    return Fail(kExitFile, "cannot play: " + reason);
  }
  // A spooled stream is all that arrived: a size its writer could not know
  // (sox writes 0x7FFFF000 to a pipe) is no cut.
  if (!file->info.truncated.empty() && path == given)
    Warn(file->shown + " is cut short: " + file->info.truncated + "; playing what is there");
  // The cast keeps the fraction: 66150 frames at 44100 Hz give 1.5 s, where whole-number division
  // would give 1.
  file->duration = static_cast<double>(file->info.frames) / file->info.rate;
  return SourcePathForModule(path, &file->modulePath);
}

void Announce(const PlayOptions& options, const PlayFile& file, const IOM_DEVICE& device) {
  const SoundFileInfo& info = file.info;
  char details[96];
  const std::string channels = Count(static_cast<unsigned long long>(info.channels), "channel") +
                               (info.channels > 1 ? " mixed to one" : "");
  // The parenthesis closed here is opened in the Say below, before the format name. For a stereo
  // file the piece reads like ", 48000 Hz, 2 channels mixed to one, 1.50 s) on output 0 ".
  // snprintf cuts a longer text to fit the buffer.
  std::snprintf(details, sizeof details, ", %d Hz, %s, %.2f s) on output %ld ", info.rate,
                channels.c_str(), file.duration, options.channel);
  const std::string connection = Connection(false, options.channel);
  Say("playing " + file.name + " (" + info.format + details +
      (connection.empty() ? "(" + ChannelName(device, static_cast<int>(options.channel)) + ")"
                          : connection) +
      " of " + Quoted(DeviceName(device)) + ", the first output device" +
      (options.repeat == 1 ? "" : ", " + std::to_string(options.repeat) + " times"));
}

// Plays `repeat` times, each play once the one before is reported done; a
// play that is not done ends the run. `played` counts the plays done.
Player::Result PlayRepeatedly(IOM_DRIVER* driver, Player* player, double duration, long repeat,
                              long* played) {
  // One run spans all the repeats, rather than one per play.
  ActiveRun run(driver);
  Player::Result result = Player::Result::kDone;
  for (*played = 0; *played < repeat && result == Player::Result::kDone;) {
    Progress progress(repeat == 1 ? "playing"
                                  : "play " + std::to_string(*played + 1) + " of " +
                                        std::to_string(repeat));
    result = player->Play(&progress, duration, [] { return kNoMeter; });
    progress.Finish();
    // Only a finished play counts, so if the third play fails, `played` stays at 2 and Report
    // names play 3.
    if (result == Player::Result::kDone) ++*played;
  }
  // Reached after every result, interrupts included. The run is stopped before the player is
  // closed, the order Record also keeps for its streams.
  run.Stop();
  player->Close();
  return result;
}

// With --repeat 3 and a signal during the second play, `played` is 1 and the message says "play 2
// of 3".
int Report(Player::Result result, const PlayOptions& options, const PlayFile& file, long played) {
  const std::string play = "play " + std::to_string(played + 1);
  switch (result) {
  case Player::Result::kNotPlayed:
    return Fail(kExitFailed, NotPlayedReason(file.shown) + " (its decoder may not read this file)");
  case Player::Result::kInterrupted:
    Say("stopped by " + InterruptName() + " during " + play + " of " +
        std::to_string(options.repeat));
    // A signal cuts a play short and so has its own exit code, unlike in the record command, where
    // it is a normal end and returns kExitOk.
    return InterruptExitCode();
  case Player::Result::kStuck:
    return Fail(kExitFailed, StuckReason(play, "the file's length"));
  // The switch has no default: a new Result without a case here would reach the success message
  // below.
  case Player::Result::kDone:
    break;
  }
  // options.repeat equals `played` here, because the loop ends with kDone only once every play is
  // counted.
  Say("played " + file.name + " " + Count(static_cast<unsigned long long>(options.repeat), "time"));
  return kExitOk;
}

int Run(const CommandLine& line, const ModuleLocation& module) {
  PlayOptions options;
  int code = ReadOptions(line, &options);
  if (code != kExitOk) return code;
  // Must precede PrepareFile, which can wait a long time for the writer of a pipe or FIFO.
  InstallInterruptHandler();
  PlayFile file;
  // Done before the session is opened, so an unusable file is refused without involving the
  // device.
  if ((code = PrepareFile(options.given, &file)) != kExitOk) return code;

  Session session;
  const IOM_DEVICE* device = nullptr;
  ConnectOutput(options.channel, options.ports);
  if ((code = session.OpenForChannel(module, Session::Direction::kOutput, options.channel,
                                     &device)) != kExitOk)
    return code;
  Announce(options, file, *device);

  // The cast keeps the channel's value only up to 32767, the same bound the record command sets
  // for its channel list.
  Player player(session.Driver(), static_cast<int16_t>(options.channel));
  // The steps run in this order and stop at the first failure, whose code is returned; the run
  // starts only after Attach succeeds.
  if ((code = player.Open()) != kExitOk || (code = player.SetSource(file.modulePath)) != kExitOk ||
      (code = player.Attach()) != kExitOk)
    return code;
  long played = 0;
  const Player::Result result =
      PlayRepeatedly(session.Driver(), &player, file.duration, options.repeat, &played);
  return Report(result, options, file, played);
}

} // namespace

const Command& PlayCommand() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. --module is not listed because Run receives the module's location as a separate
  // argument.
  static const Command command{"play",
                               kHelp,
                               {{"--channel", OptionValue::kRequired},
                                {"--connect", OptionValue::kRequired},
                                {"--repeat", OptionValue::kRequired}},
                               Run};
  return command;
}

} // namespace iomhost
