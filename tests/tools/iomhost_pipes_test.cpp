// iomhost among the tools an audio user pipes it into on Linux: sox, soxi
// and Python's wave take its WAVs and its stream as they come, with their
// lengths; and the signals that `timeout` or a user's two Ctrl-C send while
// the stream waits on a reader.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

extern char** environ;

namespace {

using tool_test::Describe;
using tool_test::Holds;
using tool_test::TempFile;
using tool_test::ToolRun;

// A bash pipeline whose status is its first failing command's.
ToolRun Pipeline(const std::string& commands) {
  return tool_test::RunProgram("/bin/bash", {"-c", "set -o pipefail; " + commands});
}

std::string Tool() { return "'" + tool_test::ToolPath() + "'"; }

struct PipeCase {
  const char* name;
  const char* reader;
  std::vector<const char*> told; // on the reader's output, each
};

class IomhostPipes : public testing::TestWithParam<PipeCase> {};

// The stream is typed by its content alone (no -t wav) and its length is the
// one asked for.
TEST_P(IomhostPipes, ReadersTakeTheStreamWithItsLength) {
  const PipeCase& c = GetParam();
  ToolRun run = Pipeline(Tool() + " -q record --seconds 1 - | " + c.reader + " 2>&1");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  for (const char* told : c.told) EXPECT_TRUE(Holds(run.out, told)) << run.out;
  EXPECT_FALSE(Holds(run.out, "WARN")) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, IomhostPipes,
    testing::Values(PipeCase{"SoxStat",
                             "sox - -n stat",
                             {"Samples read:             44100",
                              "Length (seconds):      1.000000"}},
                    PipeCase{"Soxi", "soxi -", {"Duration       : 00:00:01.00 = 44100 samples"}},
                    PipeCase{"PythonWave",
                             "python3 -c 'import sys, wave; w = wave.open(sys.stdin.buffer); "
                             "print(w.getcomptype(), w.getnchannels(), w.getsampwidth(), "
                             "w.getframerate(), len(w.readframes(100000)) // 2)'",
                             {"NONE 1 2 44100 44100"}}),
    [](const testing::TestParamInfo<PipeCase>& info) { return info.param.name; });

// What Python's wave believes of a file: its encoding, channels, width, rate
// and frame count.
std::string PythonWave(const std::string& path) {
  ToolRun run = tool_test::RunProgram("/usr/bin/python3",
                                      {"-c",
                                       "import sys, wave; w = wave.open(sys.argv[1]); "
                                       "print(w.getcomptype(), w.getnchannels(), w.getsampwidth(), "
                                       "w.getframerate(), w.getnframes())",
                                       path});
  return run.exitCode == 0 ? run.out : Describe(run);
}

// A recording of unknown length into a file on standard output, ended by a
// signal: the end sets its sizes, so readers see its true length.
TEST(IomhostPipesFiles, RecordIntoAFileOnStandardOutputGetsItsSizes) {
  TempFile out("redirected.wav");
  ToolRun run =
      Pipeline("timeout --preserve-status -s INT 1 " + Tool() + " record - > '" + out.Path() + "'");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string bytes = tool_test::ReadText(out.Path());
  ASSERT_GT(bytes.size(), 44u + 4410u * 2) << run.err;
  const size_t samples = (bytes.size() - 44) / 2;
  tool_test::ExpectHeaderTellsTheFile(out.Path(), samples);
  EXPECT_TRUE(Holds(run.err, ": wrote " + std::to_string(samples) + " samples")) << run.err;
  EXPECT_EQ(PythonWave(out.Path()), "NONE 1 2 44100 " + std::to_string(samples) + "\n");
  ToolRun soxi = tool_test::RunProgram("/usr/bin/soxi", {"-s", out.Path()});
  EXPECT_EQ(soxi.out, std::to_string(samples) + "\n") << Describe(soxi);
}

// Every 16-bit mono WAV that record writes is one that Python's wave reads.
TEST(IomhostPipesFiles, PythonWaveReadsEveryRecordedWav) {
  TempFile out("python.wav");
  ToolRun run = tool_test::RunTool({"record", "--seconds", "0.5", out.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(PythonWave(out.Path()), "NONE 1 2 44100 22050\n");
  TempFile streamed("streamed.wav");
  run = Pipeline(Tool() + " -q record --seconds 0.5 - > '" + streamed.Path() + "'");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(PythonWave(streamed.Path()), "NONE 1 2 44100 22050\n");
}

class IomhostFullOutput : public testing::TestWithParam<const char*> {};

// Standard output on a full disk: the text is lost, and the exit code and
// standard error say so.
TEST_P(IomhostFullOutput, IsAnOutputError) {
  ToolRun run = Pipeline(Tool() + " " + GetParam() + " > /dev/full");
  EXPECT_EQ(run.exitCode, 5) << Describe(run);
  EXPECT_TRUE(
      Holds(run.err, "iomhost: error: cannot write to standard output: No space left on device"))
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(Commands, IomhostFullOutput,
                         testing::Values("devices", "devices --json", "--version", "loopback",
                                         "help record"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c != '\0'; ++c)
                             if ((*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9')) name += *c;
                           return name;
                         });

// iomhost with standard output a pipe that the test reads, or stops
// reading. The test thread only.
class PipedTool {
public:
  PipedTool(const std::vector<std::string>& args, const TempFile& errors) {
    int fds[2];
    if (pipe(fds) != 0) return;
    read_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.Path().c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string program = tool_test::ToolPath();
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
  }
  ~PipedTool() {
    if (pid_ != 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (read_ >= 0) close(read_);
  }
  PipedTool(const PipedTool&) = delete;
  PipedTool& operator=(const PipedTool&) = delete;

  bool Started() const { return pid_ != 0 && read_ >= 0; }
  // True once iomhost's main thread waits in the call `blocked` names
  // ("1 0x1 ": a write to standard output); false after a generous bound.
  bool WaitUntilIn(const std::string& blocked) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      const std::string syscall = tool_test::ReadText("/proc/" + std::to_string(pid_) + "/syscall");
      if (syscall.compare(0, blocked.size(), blocked) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool Interrupt() { return kill(pid_, SIGINT) == 0; }
  bool Terminate() { return kill(pid_, SIGTERM) == 0; }
  // True while iomhost runs.
  bool Running() { return waitpid(pid_, &status_, WNOHANG) == 0; }
  // Reads the stream to its end; the bytes read.
  size_t Drain() {
    size_t total = 0;
    char buffer[65536];
    for (ssize_t n; (n = read(read_, buffer, sizeof buffer)) > 0;) total += static_cast<size_t>(n);
    return total;
  }
  // The exit code as a shell shows it, 128 + signal for a death by signal.
  int Wait() {
    if (pid_ != 0 && waitpid(pid_, &status_, 0) == pid_) pid_ = 0;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

private:
  pid_t pid_ = 0;
  int read_ = -1;
  int status_ = 0;
};

struct SecondSignalCase {
  const char* name;
  std::chrono::milliseconds gap;
  int exitCode;
};

class IomhostSecondSignal : public testing::TestWithParam<SecondSignalCase> {};

// The recording cannot end while its reader does not read, so both signals
// reach it: one within a second of the first is the same request (timeout
// signals its child and then the group), a later one ends iomhost at once.
TEST_P(IomhostSecondSignal, EndsTheRecordingOnlyWhenItComesASecondLater) {
  const SecondSignalCase& c = GetParam();
  TempFile errors("second_signal.err");
  PipedTool recording({"record", "-"}, errors);
  ASSERT_TRUE(recording.Started());
  // The pipe is full: the main thread waits in a write to standard output.
  ASSERT_TRUE(recording.WaitUntilIn(std::to_string(SYS_write) + " 0x1 "))
      << tool_test::ReadText(errors.Path());
  ASSERT_TRUE(recording.Interrupt());
  std::this_thread::sleep_for(c.gap);
  ASSERT_TRUE(recording.Running()) << tool_test::ReadText(errors.Path());
  ASSERT_TRUE(recording.Interrupt());
  const size_t bytes = recording.Drain();
  EXPECT_EQ(recording.Wait(), c.exitCode) << tool_test::ReadText(errors.Path());
  const std::string err = tool_test::ReadText(errors.Path());
  if (c.exitCode != 0) {
    EXPECT_FALSE(Holds(err, "stopped by")) << err;
    return;
  }
  ASSERT_GT(bytes, 44u);
  EXPECT_TRUE(Holds(err, "stopped by Ctrl-C (SIGINT): wrote " + std::to_string((bytes - 44) / 2) +
                             " samples"))
      << err;
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, IomhostSecondSignal,
    testing::Values(SecondSignalCase{"Within100Ms", std::chrono::milliseconds(100), 0},
                    SecondSignalCase{"After1200Ms", std::chrono::milliseconds(1200), 130}),
    [](const testing::TestParamInfo<SecondSignalCase>& info) { return info.param.name; });

// A FIFO and a process substitution are streams that the module's decoder
// cannot open again: iomhost spools them as it spools standard input.
TEST(IomhostStreamFiles, AFifoWithAWriterAndAProcessSubstitutionPlay) {
  TempFile wav("fifo_source.wav");
  ASSERT_TRUE(test_support::WriteWav16(wav.Path(), 44100, 1, tool_test::Chirp(8820)));
  TempFile fifo("play.fifo");
  ASSERT_EQ(mkfifo(fifo.Path().c_str(), 0600), 0);
  ToolRun run = Pipeline("(cat '" + wav.Path() + "' > '" + fifo.Path() + "' &); " + Tool() +
                         " play '" + fifo.Path() + "'");
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "played " + fifo.Path() + " 1 time")) << run.err;
  run = Pipeline(Tool() + " play <(cat '" + wav.Path() + "')");
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "(WAV (Microsoft), Signed 16 bit PCM, 44100 Hz, 1 channel, 0.20 s)"))
      << run.err;
  run = Pipeline(Tool() + " loopback <(cat '" + wav.Path() + "')");
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "match: the recording holds all 8820 played samples exactly"))
      << Describe(run);
}

// A FIFO named as the virtual card's source, with no writer: the card reads
// its sources while it lists the devices, and an open that waited for a
// writer would hold the rescan for ever. It is refused at once, with why.
TEST(IomhostStreamFiles, AFifoSourceWithNoWriterIsRefusedAtOnce) {
  TempFile fifo("source.fifo");
  ASSERT_EQ(mkfifo(fifo.Path().c_str(), 0600), 0);
  const tool_test::Environment source{{"VCARD_DEVICES", "Studio:source=wav:" + fifo.Path()}};
  ToolRun run = tool_test::RunTool({"devices"}, source, std::chrono::seconds(30));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "vcard: VCARD_DEVICES is malformed, so the card lists no device: \"" +
                                 fifo.Path() + "\" is not a regular file"))
      << run.err;
  EXPECT_TRUE(Holds(run.out, "input devices (0)")) << run.out;
}

// sox's stream to a pipe announces a length its writer could not know; the
// spool holds what came, and that is the length. Stereo is said to be mixed.
TEST(IomhostStreamFiles, AStreamOfUnknownLengthPlaysWithTheLengthThatCame) {
  ToolRun run = Pipeline("sox -n -r 48000 -c 2 -t wav - synth 0.5 sine 440 2>/dev/null | " +
                         Tool() + " play -");
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "48000 Hz, 2 channels mixed to one, 0.50 s) on output 0")) << run.err;
  EXPECT_FALSE(Holds(run.err, "warning")) << run.err;
  run = Pipeline("head -c 4000 /dev/zero | " + Tool() + " play -");
  EXPECT_EQ(run.exitCode, 5) << Describe(run);
  EXPECT_EQ(run.err, "iomhost: error: cannot play: standard input is not an audio file that can be "
                     "decoded (Format not recognised.)\n");
}

// FLAC from a pipe tells no length in its header: no warning of a file cut
// short, and the length is what came.
TEST(IomhostStreamFiles, FlacFromAProcessSubstitutionPlaysWithoutAWarning) {
  ToolRun run = Pipeline(Tool() + " play <(sox -n -t flac - synth 1 sine 500 2>/dev/null)");
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "48000 Hz, 1 channel, 1.00 s) on output 0")) << run.err;
  EXPECT_FALSE(Holds(run.err, "warning")) << run.err;
}

// A disk that fills during a recording (here a file size limit, whose
// signal the shell ignores, so that the write fails as on a full disk): the
// message says how much the file kept, and the file holds just that.
TEST(IomhostPipesFiles, AFullDiskSaysHowMuchTheRecordingKept) {
  TempFile out("full.wav");
  ToolRun run = Pipeline("trap '' XFSZ; ulimit -f 64; " + Tool() + " record --seconds 5 '" +
                         out.Path() + "'");
  EXPECT_EQ(run.exitCode, 5) << Describe(run);
  const std::string told = "; the disk may be full; " + out.Path() + " holds the ";
  const size_t at = run.err.find(told);
  ASSERT_NE(at, std::string::npos) << run.err;
  const size_t count = std::stoul(run.err.substr(at + told.size()));
  EXPECT_GT(count, 0u);
  EXPECT_LT(count, 65536u / 2);
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
  EXPECT_EQ(samples.size(), count);
}

// A WAV stream onto a terminal is refused, as gzip refuses one: standard
// output, standard error and input are a pseudo-terminal here.
TEST(IomhostPipesFiles, RecordToATerminalIsRefused) {
  ToolRun run = tool_test::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import os, pty, sys\n"
       "pid, fd = pty.fork()\n"
       "if pid == 0:\n"
       "    os.execv(sys.argv[1], [sys.argv[1], 'record', '--seconds', '1', '-'])\n"
       "text = b''\n"
       "while True:\n"
       "    try:\n"
       "        more = os.read(fd, 4096)\n"
       "    except OSError:\n"
       "        break\n"
       "    if not more:\n"
       "        break\n"
       "    text += more\n"
       "status = os.waitpid(pid, 0)[1]\n"
       "sys.stdout.write(text.decode('utf-8', 'replace'))\n"
       "sys.exit(os.waitstatus_to_exitcode(status))\n",
       tool_test::ToolPath()});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "iomhost: error: standard output is a terminal, and record - writes "
                             "a WAV stream there; redirect it to a file or a pipe"))
      << Describe(run);
  EXPECT_FALSE(Holds(run.out, "RIFF")) << run.out;
}

// With no writer, the wait for one ends on a signal with the signal's code.
TEST(IomhostStreamFiles, AFifoWithoutAWriterEndsOnSigterm) {
  TempFile fifo("nowriter.fifo");
  ASSERT_EQ(mkfifo(fifo.Path().c_str(), 0600), 0);
  TempFile errors("nowriter.err");
  PipedTool play({"play", fifo.Path()}, errors);
  ASSERT_TRUE(play.Started());
  ASSERT_TRUE(play.WaitUntilIn(std::to_string(SYS_openat) + " "))
      << tool_test::ReadText(errors.Path());
  ASSERT_TRUE(play.Terminate());
  EXPECT_EQ(play.Wait(), 143);
  EXPECT_EQ(tool_test::ReadText(errors.Path()),
            "stopped by SIGTERM while waiting for a writer to \"" + fifo.Path() + "\"\n");
}

TEST(IomhostStreamFiles, AFolderIsRefusedAsOne) {
  ToolRun run = tool_test::RunTool({"play", "/tmp"});
  EXPECT_EQ(run.exitCode, 5) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "iomhost: error: cannot play \"/tmp\": it is a folder, not a sound "
                             "file"))
      << run.err;
}

} // namespace
