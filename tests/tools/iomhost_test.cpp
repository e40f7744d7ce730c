// iomhost as a user runs it, over the virtual card: what it prints, how it
// exits, and what it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

namespace {

using tool_test::BinFolder;
using tool_test::Chirp;
using tool_test::Describe;
using tool_test::Environment;
using tool_test::ExpectHeaderTellsTheFile;
using tool_test::Holds;
using tool_test::RunTool;
using tool_test::TempFile;
using tool_test::ToolRun;

TEST(IomhostDevices, ListsTheVirtualCardInBothDirections) {
  ToolRun run = RunTool({"devices"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "input devices (1):\n  [0] \"Virtual Card\"")) << run.out;
  EXPECT_TRUE(Holds(run.out, "output devices (1):\n  [0] \"Virtual Card\"")) << run.out;
  EXPECT_TRUE(Holds(run.out, "format: 44100hz pcm\n")) << run.out;
  EXPECT_TRUE(Holds(run.out, "format: 44100hz wav pcm\n")) << run.out;
  // The interface's kind names and the output record's extension, told in
  // what they mean to a user.
  EXPECT_TRUE(Holds(run.out, "kind: 2 (pcm: a device that records)\n")) << run.out;
  EXPECT_TRUE(Holds(run.out, "kind: 4 (file: a device that plays sound files)\n")) << run.out;
  EXPECT_TRUE(Holds(run.out, "file extension: wav (the format the record names; play takes any "
                             "file iomhost can decode)\n"))
      << run.out;
  EXPECT_TRUE(Holds(run.out, "        0  Input 1\n        1  Input 2\n")) << run.out;
  EXPECT_TRUE(Holds(run.out, "        0  Output 1\n        1  Output 2\n")) << run.out;
  // Both records of one device carry one identifier: 32 hexadecimal digits.
  size_t first = run.out.find("identifier: ");
  size_t second = run.out.find("identifier: ", first + 1);
  ASSERT_NE(second, std::string::npos) << run.out;
  std::string identifier = run.out.substr(first + 12, 32);
  EXPECT_EQ(identifier.find_first_not_of("0123456789abcdef"), std::string::npos) << identifier;
  EXPECT_EQ(run.out.substr(second + 12, 32), identifier);
  EXPECT_EQ(run.err, "");
}

TEST(IomhostDevices, SaysWhichDeviceEachRunOpens) {
  ToolRun run = RunTool({"devices"}, {{"VCARD_DEVICES", "Studio:in=4,out=0;Booth:in=1,out=3"}});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "input devices (2):\n  [0] \"Studio\"")) << run.out;
  EXPECT_TRUE(Holds(run.out, "  [1] \"Booth\"")) << run.out;
  EXPECT_TRUE(Holds(run.out, "output devices (1):\n  [0] \"Booth\"")) << run.out;
  EXPECT_TRUE(Holds(
      run.out, "record uses input [0] \"Studio\", play and loopback use output [0] \"Booth\"."))
      << run.out;
}

// A malformed device text lists no device: a recording ends at once with
// the card's reason and the no-device code, never on a card not asked for.
TEST(IomhostDevices, MalformedDeviceTextIsToldAndListsNoDevice) {
  const tool_test::Environment malformed{{"VCARD_DEVICES", "Studio:in=4,source=noise"}};
  ToolRun run = RunTool({"devices"}, malformed);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string reason = "vcard: VCARD_DEVICES is malformed, so the card lists no device: "
                             "source must be loopback, silence, counter, sine:HZ or wav:PATH, not "
                             "\"noise\"";
  EXPECT_TRUE(Holds(run.err, reason)) << run.err;
  EXPECT_TRUE(Holds(run.out, "input devices (0)")) << run.out;
  TempFile out("malformed.wav");
  run = RunTool({"record", "--seconds", "5", out.Path()}, malformed);
  EXPECT_EQ(run.exitCode, 4) << Describe(run);
  EXPECT_TRUE(Holds(run.err, reason)) << run.err;
  EXPECT_TRUE(Holds(run.err, "no input device")) << run.err;
}

TEST(IomhostDevices, JsonKeepsEveryNameValid) {
  // A quote, a backslash and an 8-bit byte in one device name.
  ToolRun run =
      RunTool({"devices", "--json"}, {{"VCARD_DEVICES", "Q\\\"uo\\\\te \\xE9:in=1,out=0"}});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "\"name\": \"Q\\\"uo\\\\te \\u00e9\"")) << run.out;
  EXPECT_TRUE(Holds(run.out, "\"channels\": [\"Input 1\"]")) << run.out;
  EXPECT_TRUE(Holds(run.out, "\"outputs\": []")) << run.out;
  EXPECT_TRUE(Holds(run.out, "\"guid\": \"CDEEF361-5BB6-453E-B625-01FB5D253120\"")) << run.out;
}

// The card's own input is its loopback, silent while nothing plays: a
// recording of nothing but zeros says so, one with a single sound does not.
TEST(IomhostRecord, SaysWhenTheWholeRecordingIsDigitalSilence) {
  const std::string silence = "the recording is digital silence: every sample is 0; is anything "
                              "playing into input 0?";
  for (const char* devices : {"Virtual Card", "Virtual Card:source=silence"}) {
    SCOPED_TRACE(devices);
    TempFile out("silent.wav");
    ToolRun run = RunTool({"record", "--seconds", "0.3", out.Path()}, {{"VCARD_DEVICES", devices}});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(Holds(run.err, silence)) << run.err;
  }
  TempFile out("tone.wav");
  ToolRun run = RunTool({"record", "--seconds", "0.3", out.Path()},
                        {{"VCARD_DEVICES", "Virtual Card:source=counter"}});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_FALSE(Holds(run.err, "digital silence")) << run.err;
}

TEST(IomhostRecord, WritesExactlyTheRequestedSamples) {
  TempFile out("record.wav");
  ToolRun run = RunTool({"record", "--channel", "1", "--seconds", "0.5", out.Path()},
                        {{"VCARD_DEVICES", "Virtual Card:source=counter"}});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(
      Holds(run.err, "recording input 1 (Input 2) of \"Virtual Card\", the first input device"))
      << run.err;
  EXPECT_TRUE(Holds(run.err, "wrote 22050 samples (0.50 s) to " + out.Path())) << run.err;
  EXPECT_EQ(run.out, "");
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(channels, 1);
  ASSERT_EQ(samples.size(), 22050u);
  // The counter starts at the channel's enable, and the module enables it
  // with its ring empty: the file holds 0, 1, 2 ... with nothing lost, doubled
  // or out of order.
  size_t wrong = 0;
  size_t firstWrong = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (static_cast<uint16_t>(samples[i]) != static_cast<uint16_t>(i) && wrong++ == 0)
      firstWrong = i;
  }
  EXPECT_EQ(wrong, 0u) << "first at sample " << firstWrong << ": " << samples[firstWrong];
}

// Several channels in one file, one capture stream each, started together:
// every channel's counter starts at the same enable, so each frame holds its
// own number in every channel, or a stream lost, doubled or shifted samples.
TEST(IomhostRecord, SeveralChannelsLandAlignedToTheSample) {
  struct Case {
    const char* list;
    std::vector<int> channels;
  };
  const Case cases[] = {{"0,1", {0, 1}},
                        {"0-7", {0, 1, 2, 3, 4, 5, 6, 7}},
                        {"5,1-2", {5, 1, 2}},
                        {"0-11", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    TempFile out("channels.wav");
    ToolRun run = RunTool({"record", "--channel", c.list, "--seconds", "2", out.Path()},
                          {{"VCARD_DEVICES", "Virtual Card:in=12,source=counter"}});
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    const std::string frames = std::to_string(c.channels.size()) + " channels (2.00 s)";
    EXPECT_TRUE(Holds(run.err, "wrote 88200 frames of " + frames)) << run.err;
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
    ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
    ASSERT_EQ(channels, static_cast<int>(c.channels.size()));
    ASSERT_EQ(samples.size(), 88200u * c.channels.size());
    ExpectHeaderTellsTheFile(out.Path(), samples.size());
    size_t wrong = 0;
    size_t firstWrong = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
      const size_t frame = i / c.channels.size();
      if (static_cast<uint16_t>(samples[i]) != static_cast<uint16_t>(frame) && wrong++ == 0)
        firstWrong = i;
    }
    EXPECT_EQ(wrong, 0u) << "first at sample " << firstWrong << " (channel "
                         << c.channels[firstWrong % c.channels.size()]
                         << "): " << samples[firstWrong];
  }
}

TEST(IomhostRecord, CtrlCEndsWithACompleteFile) {
  TempFile out("interrupted.wav");
  tool_test::RunningTool tool({"--progress", "record", "--seconds", "120", out.Path()}, {});
  ASSERT_TRUE(tool.Started());
  // The first progress line shows that samples are arriving.
  ASSERT_TRUE(tool.WaitForError(" s of 120.0 s", std::chrono::seconds(60)));
  if (!tool.Interrupt()) GTEST_SKIP() << "this platform sends no Ctrl-C to a child";
  ToolRun run = tool.Wait(std::chrono::seconds(60));
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
  EXPECT_GE(samples.size(), 44100u);
  EXPECT_LT(samples.size(), 120u * 44100u);
  EXPECT_TRUE(Holds(run.err, "stopped by Ctrl-C (SIGINT): wrote " + std::to_string(samples.size()) +
                                 " samples"))
      << run.err;
  ExpectHeaderTellsTheFile(out.Path(), samples.size());
}

TEST(IomhostRecord, GivesUpOnADeviceThatNeverRuns) {
  TempFile out("stalled.wav");
  ToolRun run =
      RunTool({"record", "--seconds", "1", out.Path()}, {{"VCARD_DEVICES", "Stuck:noclock"}});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(
      Holds(run.err, "iomhost: error: no samples arrived from input 0 of \"Stuck\" for 10 s"))
      << run.err;
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> samples;
  ASSERT_TRUE(test_support::ReadWav16(out.Path(), &rate, &channels, &samples));
  EXPECT_TRUE(samples.empty());
}

TEST(IomhostPlay, ReturnsAfterEveryPlay) {
  TempFile file("play.wav");
  ASSERT_TRUE(test_support::WriteWav16(file.Path(), 22050, 1, Chirp(4410)));
  ToolRun run = RunTool({"play", "--channel", "1", "--repeat", "3", file.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "(WAV")) << run.err;
  EXPECT_TRUE(Holds(run.err,
                    "22050 Hz, 1 channel, 0.20 s) on output 1 (Output 2) of \"Virtual Card\", the "
                    "first output device, 3 times"))
      << run.err;
  EXPECT_TRUE(Holds(run.err, "played " + file.Path() + " 3 times")) << run.err;
  EXPECT_EQ(run.out, "");
}

struct LoopbackCase {
  const char* name;
  const char* channel;
  bool fromFile;
};

class IomhostLoopback : public testing::TestWithParam<LoopbackCase> {};

TEST_P(IomhostLoopback, FindsThePlayedSamplesExactly) {
  TempFile file("loopback.wav");
  std::vector<std::string> args{"loopback", "--channel", GetParam().channel};
  std::string played = "44100";
  if (GetParam().fromFile) {
    ASSERT_TRUE(test_support::WriteWav16(file.Path(), 44100, 1, Chirp(22050)));
    args.push_back(file.Path());
    played = "22050";
  }
  ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  std::string channel = GetParam().channel;
  EXPECT_TRUE(Holds(run.err, "loopback on \"Virtual Card\", the first output device: playing"))
      << run.err;
  EXPECT_TRUE(Holds(run.err, "on output " + channel + " (Output " +
                                 std::to_string(std::stoi(channel) + 1) +
                                 ") while recording input " + channel))
      << run.err;
  EXPECT_TRUE(Holds(run.out,
                    "match: the recording holds all " + played + " played samples exactly; delay "))
      << run.out;
  EXPECT_FALSE(Holds(run.err, "error")) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Sources, IomhostLoopback,
                         testing::Values(LoopbackCase{"ToneOnChannel0", "0", false},
                                         LoopbackCase{"FileOnChannel1", "1", true}),
                         [](const testing::TestParamInfo<LoopbackCase>& info) {
                           return info.param.name;
                         });

// Inputs that do not hear the outputs: the run completes, and the verdict
// is "no match" with exit code 1.
struct NoMatchCase {
  const char* name;
  const char* devices;
  const char* best; // the start of the best place's description
};

class IomhostLoopbackMismatch : public testing::TestWithParam<NoMatchCase> {};

TEST_P(IomhostLoopbackMismatch, SaysNoMatchAndExitsOne) {
  ToolRun run = RunTool({"loopback"}, {{"VCARD_DEVICES", GetParam().devices}});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(Holds(
      run.err, "loopback on \"Virtual Card\", the first output device: playing a 1 s sweep tone"))
      << run.err;
  EXPECT_TRUE(Holds(run.out, "played 44100 samples, recorded ")) << run.out;
  EXPECT_EQ(run.out.find("match:"), std::string::npos) << run.out;
  EXPECT_TRUE(
      Holds(run.err, "iomhost: error: no match: the recording does not hold the played samples (" +
                         std::string(GetParam().best)))
      << run.err;
  EXPECT_TRUE(Holds(run.err, "); is output 0 connected to input 0? (On JACK, "
                             "JCARD_WIRING=loopback connects each out_<n> to in_<n>.)\n"))
      << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, IomhostLoopbackMismatch,
    testing::Values(NoMatchCase{"Silence", "Virtual Card:source=silence",
                                "best correlation 0.000, at sample 0"},
                    // A sine that the sweep passes through: alike only for a moment.
                    NoMatchCase{"Sine", "Virtual Card:source=sine:440", "best correlation 0."}),
    [](const testing::TestParamInfo<NoMatchCase>& info) { return info.param.name; });

TEST(IomhostErrors, EachFailureIsToldAndExitsNonZero) {
  const std::string bin = BinFolder();
  const std::string harness = tool_test::SharedLibraryPath("backend_harness");
  TempFile garbage("garbage.iom");
  TempFile text("text.wav");
  TempFile fast("fast.wav");
  TempFile silent("silent.wav");
  TempFile tone("tone.wav");
  {
    std::FILE* file = std::fopen(garbage.Path().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a library\n", file);
    std::fclose(file);
    file = std::fopen(text.Path().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a sound file, only text that is long enough to have a header\n", file);
    std::fclose(file);
  }
  ASSERT_TRUE(test_support::WriteWav16(fast.Path(), 48000, 1, Chirp(4800)));
  ASSERT_TRUE(test_support::WriteWav16(silent.Path(), 44100, 1, std::vector<int16_t>(4410, 0)));
  ASSERT_TRUE(test_support::WriteWav16(tone.Path(), 44100, 1, Chirp(4410)));
  const std::string missingFolder = test_support::TempPath("no_such_folder") + "/out.wav";
  const Environment noDevices{{"VCARD_DEVICES", ";"}};

  struct Case {
    const char* name;
    std::vector<std::string> args;
    Environment environment;
    int exitCode;
    std::string message;
  };
  const std::vector<Case> cases{
      {"module not found",
       {"devices", "--module", bin + "missing.iom"},
       {},
       3,
       "no module file at \"" + bin + "missing.iom\""},
      {"module not loadable",
       {"devices", "--module", garbage.Path()},
       {},
       3,
       "cannot load the module"},
      {"library without the export",
       {"--module", harness, "devices"},
       {},
       3,
       "is not an IO module: it has no GetTheDriver export"},
      {"GetTheDriver refuses",
       {"devices", "--module", bin + "refusing.iom"},
       {},
       3,
       "the module refused this host: GetTheDriver returned IOM_E_VERSION (0x60000)"},
      {"no input device",
       {"record", "--seconds", "1", missingFolder},
       noDevices,
       4,
       "no input device: the ASIO library lists no device with inputs"},
      {"no output device", {"play", tone.Path()}, noDevices, 4, "no output device"},
      {"loopback without a device", {"loopback"}, noDevices, 4, "no output device"},
      {"loopback device without inputs",
       {"loopback"},
       {{"VCARD_DEVICES", "Outs:in=0;Virtual Card"}},
       4,
       "the first output device \"Outs\" has no inputs"},
      {"input channel out of range",
       {"record", "--channel", "2", "--seconds", "1", missingFolder},
       {},
       4,
       "input channel 2 is out of range: \"Virtual Card\" has input channels 0 to 1"},
      {"output channel out of range",
       {"play", "--channel", "7", tone.Path()},
       {},
       4,
       "output channel 7 is out of range: \"Virtual Card\" has output channels 0 to 1"},
      // Listed, then not opened when the module read its channels (a late
      // JACK server): the device is to blame, not the channel.
      {"input device not opened",
       {"record", "--seconds", "1", "--module", bin + "unopened.iom", missingFolder},
       {},
       4,
       "iomhost: error: \"JACK (late)\" could not be opened to read its input channels: the ASIO "
       "library's message above says why\n"},
      {"output device not opened",
       {"play", "--module", bin + "unopened.iom", tone.Path()},
       {},
       4,
       "iomhost: error: \"JACK (late)\" could not be opened to read its output channels: the "
       "ASIO library's message above says why\n"},
      {"unwritable output file",
       {"record", "--seconds", "1", missingFolder},
       {},
       5,
       "cannot write \""},
      {"record into a folder",
       {"record", "--seconds", "1", bin},
       {},
       5,
       "cannot record into \"" + bin + "\": it is a folder; name a file in it"},
      {"file that cannot be decoded",
       {"play", text.Path()},
       {},
       5,
       "cannot play: \"" + text.Path() + "\""},
      {"file that does not exist",
       {"play", bin + "missing.wav"},
       {},
       5,
       "cannot play: cannot open"},
      {"loopback at another rate",
       {"loopback", fast.Path()},
       {},
       5,
       "is a 48000 Hz file, but loopback compares at 44,100 Hz, the capture rate; convert it "
       "first (sox FILE -r 44100 out.wav)"},
      {"loopback of silence", {"loopback", silent.Path()}, {}, 5, "is silent"},
      {"unknown command", {"frobnicate"}, {}, 2, "unknown command \"frobnicate\""},
      {"unknown option",
       {"devices", "--colour"},
       {},
       2,
       "unknown option '--colour' (see iomhost devices --help)"},
      {"record without a file",
       {"record", "--seconds", "1"},
       {},
       2,
       "record needs exactly one output file, or - for standard output (see iomhost record "
       "--help)"},
      {"play without a file",
       {"play"},
       {},
       2,
       "play needs exactly one file to play, or - for standard input (see iomhost play --help)"},
      {"unknown global option",
       {"--bogus"},
       {},
       2,
       "unknown option '--bogus' (see iomhost --help)"},
      {"help of an unknown command", {"help", "frobnicate"}, {}, 2, "no help for \"frobnicate\""},
      {"length that is no number",
       {"record", "--seconds", "soon", missingFolder},
       {},
       2,
       "--seconds takes"},
      {"negative channel", {"play", "--channel", "-1", tone.Path()}, {}, 2, "--channel takes"},
      {"hexadecimal length",
       {"record", "--seconds", "0x10", missingFolder},
       {},
       2,
       "--seconds takes a number of seconds above 0 and at most 86400, not \"0x10\""},
      {"length with an exponent",
       {"record", "--seconds", "1e3", missingFolder},
       {},
       2,
       "not \"1e3\""},
      {"command option before the command",
       {"--channel", "1", "record", missingFolder},
       {},
       2,
       "--channel is an option of the command, not of iomhost: put it after the command, as in "
       "iomhost record --channel 1 ..."},
      {"channel that takes the file for its number",
       {"record", "--channel", missingFolder},
       {},
       2,
       "--channel takes ASIO channel numbers from 0 (as `iomhost devices` lists them), separated "
       "by commas or as ranges (0,1 or 0-7), each once and at most 64, not \"" +
           missingFolder + "\""},
      {"a channel twice", {"record", "--channel", "1,0-1", missingFolder}, {}, 2, "each once"},
      {"a range backwards", {"record", "--channel", "3-1", missingFolder}, {}, 2, "not \"3-1\""},
      {"one of several channels out of range",
       {"record", "--channel", "0-2", "--seconds", "1", missingFolder},
       {},
       4,
       "input channel 2 is out of range: \"Virtual Card\" has input channels 0 to 1"},
      {"ports that do not pair with the channels",
       {"record", "--channel", "0,1", "--connect", "a:out", missingFolder},
       {},
       2,
       "--connect names 1 port for 2 channels: give one port per recorded channel"},
      {"an empty port name", {"play", "--connect", "a:in,", tone.Path()}, {}, 2, "--connect takes"},
#ifdef _WIN32
      {"a card of another name than the module imports",
       {"--card", tool_test::SharedLibraryPath("backend_harness"), "devices"},
       {},
       2,
       "names \"backend_harness.dll\", but the module imports its ASIO library as BASSASIO.dll"},
      {"the JACK card on Windows", {"--card", "jack", "devices"}, {}, 2, "runs on Linux only"},
#else
      {"a card that is no ASIO library",
       {"--card", tool_test::SharedLibraryPath("backend_harness"), "devices"},
       {},
       3,
       "it is no ASIO library: it has no BASS_ASIO_Init export"},
#endif
      {"a card that is not there",
       {"--card", missingFolder, "devices"},
       {},
#ifdef _WIN32
       2,
       "only a file of that name can serve it"},
#else
       3,
       "no ASIO library at"},
#endif
      {"option without its value",
       {"play", tone.Path(), "--repeat"},
       {},
       2,
       "option --repeat needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.args, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_EQ(run.err.rfind("iomhost: error: ", 0), 0u) << run.err;
    EXPECT_TRUE(Holds(run.err, c.message)) << "expected: " << c.message << "\n" << Describe(run);
  }
}

TEST(IomhostHelp, EveryCommandExplainsItself) {
  for (const char* command : {"devices", "record", "play", "loopback"}) {
    SCOPED_TRACE(command);
    ToolRun run = RunTool({command, "--help"});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out.rfind(std::string("Usage: iomhost ") + command, 0), 0u) << run.out;
    ToolRun help = RunTool({"help", command});
    EXPECT_EQ(help.exitCode, 0) << Describe(help);
    EXPECT_EQ(help.out, run.out);
  }
  ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.out, "Exit status:")) << run.out;
  ToolRun bare = RunTool({});
  EXPECT_EQ(bare.exitCode, 2);
  EXPECT_TRUE(Holds(bare.err, "Usage: iomhost")) << bare.err;
}

// The README's usage section is the help itself, word for word, as the man
// page made from the help is.
// The help of each build speaks only of what that build does: Windows has
// no SIGKILL, and its iomhost carries no libsndfile.
TEST(IomhostHelp, SpeaksOfThisPlatformsOwnFilesAndSignals) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"record", "--help"}}) {
    SCOPED_TRACE(args.front());
    ToolRun run = RunTool(args);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
#ifdef _WIN32
    for (const char* foreign : {"SIGKILL", "libsndfile", ".flac", "RF64"})
      EXPECT_FALSE(Holds(run.out, foreign)) << foreign << "\n" << run.out;
#else
    for (const char* own : {"SIGKILL", "libsndfile", "RF64"})
      EXPECT_TRUE(Holds(run.out, own)) << own << "\n" << run.out;
#endif
  }
}

// The README shows the Linux build's help.
TEST(IomhostHelp, TheReadmeShowsTheHelpAsItIs) {
#ifdef _WIN32
  GTEST_SKIP() << "the README shows the help of the Linux build";
#endif
  ToolRun run = RunTool({"--help"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string readme = tool_test::ReadText(IOM_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());
  const size_t section = readme.find("\n## iomhost, the command-line host\n");
  ASSERT_NE(section, std::string::npos);
  const size_t start = readme.find("```\n", section);
  ASSERT_NE(start, std::string::npos);
  const size_t end = readme.find("```\n", start + 4);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(readme.substr(start + 4, end - start - 4), run.out);
}

} // namespace
