// iomhost's standard streams as a user meets them: `-` for a file both ways,
// through a pipe too; standard output for data only; -q.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

namespace {

using tool_test::Chirp;
using tool_test::Describe;
using tool_test::Holds;
using tool_test::RunTool;
using tool_test::TempFile;
using tool_test::ToolRun;

const tool_test::Environment kCounter{{"VCARD_DEVICES", "Virtual Card:source=counter"}};

uint32_t Le32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                               static_cast<uint8_t>(bytes[at + 1]) << 8 |
                               static_cast<uint8_t>(bytes[at + 2]) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24);
}

// The counter's samples 0, 1, 2 ... as the bytes of a 16-bit stream.
size_t CountWrongSamples(const std::string& data) {
  size_t wrong = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const uint16_t sample = static_cast<uint16_t>(static_cast<uint8_t>(data[i]) |
                                                  static_cast<uint8_t>(data[i + 1]) << 8);
    if (sample != static_cast<uint16_t>(i / 2)) ++wrong;
  }
  return wrong;
}

TEST(IomhostStreams, RecordToStandardOutputStreamsAWavOfItsLength) {
  ToolRun run = RunTool({"record", "--seconds", "0.5", "-"}, kCounter);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string& bytes = run.rawOut;
  ASSERT_EQ(bytes.size(), 44u + 22050u * 2) << run.err;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(bytes.substr(36, 4), "data");
  // --seconds tells the length ahead: the sizes are exact from the start.
  EXPECT_EQ(Le32(bytes, 4), 36u + 22050u * 2);
  EXPECT_EQ(Le32(bytes, 40), 22050u * 2);
  EXPECT_EQ(Le32(bytes, 24), 44100u);
  EXPECT_EQ(CountWrongSamples(bytes.substr(44)), 0u);
  // Nothing but the WAV on standard output: the status is on standard error.
  EXPECT_TRUE(Holds(run.err, "into standard output for 0.50 s")) << run.err;
  EXPECT_TRUE(Holds(run.err, "wrote 22050 samples (0.50 s) to standard output")) << run.err;
}

TEST(IomhostStreams, PlayAndLoopbackReadStandardInput) {
  TempFile file("stdin.wav");
  ASSERT_TRUE(test_support::WriteWav16(file.Path(), 44100, 1, Chirp(8820)));
  ToolRun play = tool_test::RunToolWithInput({"play", "-"}, file.Path());
  ASSERT_EQ(play.exitCode, 0) << Describe(play);
  EXPECT_TRUE(Holds(play.err, "playing standard input (WAV")) << play.err;
  EXPECT_TRUE(Holds(play.err, "played standard input 1 time")) << play.err;
  EXPECT_EQ(play.out, "");

  ToolRun loopback = tool_test::RunToolWithInput({"loopback", "-"}, file.Path());
  ASSERT_EQ(loopback.exitCode, 0) << Describe(loopback);
  EXPECT_TRUE(Holds(loopback.out, "match: the recording holds all 8820 played samples exactly"))
      << loopback.out;

  TempFile empty("empty.wav");
  ASSERT_TRUE(tool_test::WriteFileBytes(empty.Path(), ""));
  ToolRun nothing = tool_test::RunToolWithInput({"play", "-"}, empty.Path());
  EXPECT_EQ(nothing.exitCode, 5) << Describe(nothing);
  EXPECT_TRUE(
      Holds(nothing.err, "iomhost: error: standard input is empty: there is nothing to play"))
      << nothing.err;
}

TEST(IomhostStreams, QuietSilencesProgressAndStatusButNotErrors) {
  TempFile out("quiet.wav");
  ToolRun loud = RunTool({"--progress", "record", "--seconds", "1.2", out.Path()});
  ASSERT_EQ(loud.exitCode, 0) << Describe(loud);
  EXPECT_TRUE(Holds(loud.err, " s of 1.2 s, peak ")) << loud.err;
  EXPECT_TRUE(Holds(loud.err, "wrote 52920 samples")) << loud.err;

  for (const char* quiet : {"-q", "--quiet"}) {
    SCOPED_TRACE(quiet);
    ToolRun run = RunTool({"record", quiet, "--seconds", "1.2", out.Path()});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    tool_test::ExpectHeaderTellsTheFile(out.Path(), 52920);
  }
  ToolRun failed = RunTool({"-q", "play", out.Path() + ".missing"});
  EXPECT_EQ(failed.exitCode, 5) << Describe(failed);
  EXPECT_TRUE(Holds(failed.err, "iomhost: error: cannot play: cannot open")) << failed.err;
}

// A log holds the status and the summary, not a line a second: standard
// error here is a file, as under a service or a redirect.
TEST(IomhostStreams, NoProgressLinesOffATerminal) {
  TempFile take("plain.wav");
  ToolRun record = RunTool({"record", "--seconds", "2.2", take.Path()});
  ASSERT_EQ(record.exitCode, 0) << Describe(record);
  EXPECT_TRUE(Holds(record.err, "wrote 97020 samples")) << record.err;
  ToolRun play = RunTool({"play", take.Path()});
  ASSERT_EQ(play.exitCode, 0) << Describe(play);
  for (const ToolRun* run : {&record, &play}) {
    EXPECT_FALSE(Holds(run->err, " s of ")) << run->err;
    EXPECT_FALSE(Holds(run->err, "peak ")) << run->err;
  }
}

#ifdef _WIN32

// `-` through a pipe of cmd.exe, which takes a batch file as it is.
TEST(IomhostStreams, PipeCarriesARecordingIntoAPlay) {
  TempFile batch("pipe.cmd");
  std::string path = batch.Path();
  for (char& c : path)
    if (c == '/') c = '\\';
  const std::string tool = "\"" + tool_test::ToolPath() + "\"";
  ASSERT_TRUE(tool_test::WriteFileBytes(path, "@echo off\r\n" + tool +
                                                  " record -q --seconds 0.3 - | " + tool +
                                                  " play -\r\necho exit %ERRORLEVEL%\r\n"));
  const char* shell = std::getenv("COMSPEC");
  ToolRun run = tool_test::RunProgram(shell != nullptr ? shell : "C:\\windows\\system32\\cmd.exe",
                                      {"/c", path});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, "exit 0\n") << Describe(run);
  EXPECT_TRUE(Holds(run.err,
                    "playing standard input (WAV, signed 16-bit PCM, 44100 Hz, 1 channel, 0.30 s)"))
      << run.err;
  EXPECT_TRUE(Holds(run.err, "played standard input 1 time")) << run.err;
}

#else

// A shell word for the POSIX shell.
std::string ShellWord(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string Shell(const std::string& script, const tool_test::Environment& environment = {}) {
  ToolRun run = tool_test::RunProgram("/bin/sh", {"-c", script}, environment);
  return run.exitCode == 0 ? run.out
                           : "shell exit " + std::to_string(run.exitCode) + ": " + run.err;
}

TEST(IomhostStreams, PipeCarriesARecordingIntoAPlayAndALoopback) {
  const std::string tool = ShellWord(tool_test::ToolPath());
  // The recording of a sine streams through the pipe into a loopback, which
  // finds the very samples it played in its own recording.
  std::string out = Shell("VCARD_DEVICES='Virtual Card:source=sine:440' " + tool +
                          " record -q --seconds 0.5 - | " + tool + " loopback -; echo \"exit $?\"");
  EXPECT_TRUE(Holds(out, "match: the recording holds all 22050 played samples exactly")) << out;
  EXPECT_TRUE(Holds(out, "exit 0")) << out;
  out = Shell(tool + " record -q --seconds 0.3 - | " + tool + " play -q -; echo \"exit $?\"");
  EXPECT_EQ(out, "exit 0\n");
}

TEST(IomhostStreams, AReaderThatStopsReadingEndsTheRecordingWithItsFileWhole) {
  const std::string tool = ShellWord(tool_test::ToolPath());
  TempFile out("piped.wav");
  TempFile err("piped_err.txt");
  // `| head -1` takes the first line of standard output, which carries no
  // status: the recording runs to its end, untouched by SIGPIPE.
  std::string shell = Shell("{ " + tool + " record --seconds 1 " + ShellWord(out.Path()) + " 2>" +
                            ShellWord(err.Path()) + "; echo \"exit $?\"; } | head -1");
  EXPECT_EQ(shell, "exit 0\n") << tool_test::ReadText(err.Path());
  tool_test::ExpectHeaderTellsTheFile(out.Path(), 44100);

  // Status read by `2>&1 | head -1`: the reader goes after the first line,
  // and the recording still runs to its end.
  TempFile code("piped_code.txt");
  shell = Shell("{ " + tool + " record --seconds 1 " + ShellWord(out.Path()) +
                " 2>&1; echo \"exit $?\" >" + ShellWord(code.Path()) +
                "; } | head -1 >/dev/null; cat " + ShellWord(code.Path()));
  EXPECT_EQ(shell, "exit 0\n");
  tool_test::ExpectHeaderTellsTheFile(out.Path(), 44100);

  // A WAV on standard output whose reader goes away: the recording ends at
  // once, told on standard error, with exit code 0.
  shell = Shell("{ " + tool + " record - 2>" + ShellWord(err.Path()) + "; echo \"exit $?\" >" +
                    ShellWord(code.Path()) + "; } | head -c 1000 >/dev/null; cat " +
                    ShellWord(code.Path()),
                kCounter);
  EXPECT_EQ(shell, "exit 0\n");
  const std::string told = tool_test::ReadText(err.Path());
  EXPECT_TRUE(Holds(told, "the reader of standard output closed it: wrote ")) << told;
}

#endif

} // namespace
