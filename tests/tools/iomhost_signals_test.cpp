// Ctrl-C and SIGTERM as a user sends them to iomhost: a recording ends with
// its file complete and exit code 0; a play or a loopback is interrupted
// with the shell's code for the signal; the message names the signal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

namespace {

using tool_test::Describe;
using tool_test::Holds;
using tool_test::TempFile;
using tool_test::ToolRun;

enum class Signal { kInterrupt, kTerminate };

struct SignalCase {
  const char* name;
  std::vector<std::string> args; // "OUT" and "LONG" stand for the test's two files
  const char* waitFor;           // on standard error, before the signal
  Signal signal;
  int exitCode;
  const char* told;
  bool records;
};

class IomhostSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(IomhostSignals, EndEachCommandAsItsHelpSays) {
  const SignalCase& c = GetParam();
  TempFile out("signalled.wav");
  TempFile longFile("long.wav");
  ASSERT_TRUE(test_support::WriteWav16(longFile.Path(), 44100, 1, tool_test::Chirp(44100 * 9)));
  // Progress lines off a terminal only when asked for: they tell the run has begun.
  std::vector<std::string> args{"--progress"};
  for (const std::string& arg : c.args)
    args.push_back(arg == "OUT" ? out.Path() : arg == "LONG" ? longFile.Path() : arg);

  tool_test::RunningTool tool(args, {});
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(tool.WaitForError(c.waitFor, std::chrono::seconds(60)))
      << Describe(tool.Wait(std::chrono::seconds(1)));
  const bool sent = c.signal == Signal::kInterrupt ? tool.Interrupt() : tool.Terminate();
  if (!sent) GTEST_SKIP() << "this platform sends no such signal to a child";
  ToolRun run = tool.Wait(std::chrono::seconds(60));
  EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
  EXPECT_TRUE(Holds(run.err, c.told)) << Describe(run);
  EXPECT_FALSE(Holds(run.err, "error")) << run.err;
  if (!c.records) return;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
  EXPECT_GE(samples.size(), 44100u);
  EXPECT_TRUE(Holds(run.err,
                    c.told + std::string(": wrote ") + std::to_string(samples.size()) + " samples"))
      << run.err;
  tool_test::ExpectHeaderTellsTheFile(out.Path(), samples.size());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, IomhostSignals,
    testing::Values(SignalCase{"RecordCtrlC",
                               {"record", "--seconds", "120", "OUT"},
                               " s of 120.0 s",
                               Signal::kInterrupt,
                               0,
                               "stopped by Ctrl-C (SIGINT)",
                               true},
                    // Without --seconds a recording runs until it is stopped.
                    SignalCase{"RecordUntilSigterm",
                               {"record", "OUT"},
                               " s, peak ",
                               Signal::kTerminate,
                               0,
                               "stopped by SIGTERM",
                               true},
                    SignalCase{"PlayCtrlC",
                               {"play", "LONG"},
                               "playing: ",
                               Signal::kInterrupt,
                               130,
                               "stopped by Ctrl-C (SIGINT) during play 1 of 1",
                               false},
                    SignalCase{"PlaySigterm",
                               {"play", "--repeat", "2", "LONG"},
                               "play 1 of 2: ",
                               Signal::kTerminate,
                               143,
                               "stopped by SIGTERM during play 1 of 2",
                               false},
                    SignalCase{"LoopbackCtrlC",
                               {"loopback", "LONG"},
                               "loopback: ",
                               Signal::kInterrupt,
                               130,
                               "stopped by Ctrl-C (SIGINT) before the loopback had a result",
                               false},
                    SignalCase{"LoopbackSigterm",
                               {"loopback", "LONG"},
                               "loopback: ",
                               Signal::kTerminate,
                               143,
                               "stopped by SIGTERM before the loopback had a result",
                               false}),
    [](const testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A kill gives the tool no chance to finish its file: the header on disk
// must already tell the samples before it. At most the one delivery being
// written when the kill came may lie past what the header tells.
TEST(IomhostKill, LeavesAWavThatReadersReadToItsLastTold) {
  TempFile out("killed.wav");
  tool_test::RunningTool tool({"--progress", "record", out.Path()},
                              {{"VCARD_DEVICES", "Virtual Card:source=counter"}});
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(tool.WaitForError(" s, peak ", std::chrono::seconds(60)))
      << Describe(tool.Wait(std::chrono::seconds(1)));
  tool.Kill();
  const std::string bytes = tool_test::ReadText(out.Path());
  tool_test::WavSizes sizes;
  ASSERT_TRUE(tool_test::ReadWavSizes(bytes, &sizes));
  ASSERT_LE(sizes.dataOffset + sizes.data, bytes.size());
  EXPECT_LE(bytes.size() - (sizes.dataOffset + sizes.data), 2048u);
  EXPECT_EQ(sizes.riff, sizes.dataOffset + sizes.data - 8);
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
  ASSERT_GE(samples.size(), 44100u);
  EXPECT_EQ(samples.size() * 2, sizes.data);
  size_t wrong = 0;
  for (size_t i = 0; i < samples.size(); ++i)
    if (static_cast<uint16_t>(samples[i]) != static_cast<uint16_t>(i)) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

#ifndef _WIN32

// FLAC is complete only once iomhost ends it: Ctrl-C gives it that chance.
TEST(IomhostSignalsFlac, CtrlCEndsAFlacRecordingComplete) {
  TempFile out("interrupted.flac");
  tool_test::RunningTool tool({"--progress", "record", out.Path()}, {});
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(tool.WaitForError(" s, peak ", std::chrono::seconds(60)))
      << Describe(tool.Wait(std::chrono::seconds(1)));
  ASSERT_TRUE(tool.Interrupt());
  ToolRun run = tool.Wait(std::chrono::seconds(60));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "stopped by Ctrl-C (SIGINT): wrote ")) << run.err;
  // The file holds every sample told: a play shows the same length.
  const size_t open = run.err.find(" samples (", run.err.find("stopped by"));
  ASSERT_NE(open, std::string::npos) << run.err;
  const std::string length = run.err.substr(open + 10, run.err.find(')', open) - open - 10);
  ToolRun play = tool_test::RunTool({"play", out.Path()});
  EXPECT_EQ(play.exitCode, 0) << Describe(play);
  EXPECT_TRUE(Holds(play.err, "(FLAC")) << play.err;
  EXPECT_TRUE(Holds(play.err, "44100 Hz, 1 channel, " + length + ")")) << length << "\n"
                                                                       << play.err;
}

#endif

} // namespace
