// The sound files iomhost reads and writes, as a user hands them over:
// every common WAV encoding, a file cut short, names outside ASCII, FLAC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

namespace {

using tool_test::Describe;
using tool_test::Holds;
using tool_test::RunTool;
using tool_test::TempFile;
using tool_test::ToolRun;

using Encoder = void (*)(double sample, std::vector<uint8_t>& out);

void Pcm8(double s, std::vector<uint8_t>& out) {
  out.push_back(static_cast<uint8_t>(std::lround(s * 127) + 128));
}
void Pcm16(double s, std::vector<uint8_t>& out) {
  // The step through int16_t and uint16_t keeps a negative sample to its low 16 bits before Put16
  // widens it: -1 arrives as 0xFFFF. The scale of 32767 still returns a chirp value v / 32768.0 as
  // v while v is below 16384 in size: 12000 becomes 11999.63 and rounds back to 12000.
  test_support::Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767))));
}
void Pcm24(double s, std::vector<uint8_t>& out) {
  // The sample is rounded as a signed number and then shifted as an unsigned one. For -1.0 that is
  // -8388607, or 0xFF800001, written as 01 00 80; the byte left out holds only copies of the sign
  // bit.
  const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(std::lround(s * 8388607)));
  for (int b = 0; b < 3; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}
void Float32(double s, std::vector<uint8_t>& out) {
  const float f = static_cast<float>(s);
  uint32_t v;
  // memcpy takes over the bit pattern without converting the value: 0.5 is 0x3F000000 and is
  // stored as 00 00 00 3F. A 16-bit sample divided by 32768 fits a float exactly, so nothing is
  // rounded.
  std::memcpy(&v, &f, sizeof v);
  test_support::Put32(out, v);
}
void Float64(double s, std::vector<uint8_t>& out) {
  uint64_t v;
  std::memcpy(&v, &s, sizeof v);
  // The low half goes first, so that two little-endian 32-bit writes make one little-endian 64-bit
  // value: 1.0 ends in the bytes F0 3F.
  test_support::Put32(out, static_cast<uint32_t>(v));
  test_support::Put32(out, static_cast<uint32_t>(v >> 32));
}

// One encoding to test. The tag and bits go into the header while `encode` makes the bytes, and
// nothing checks that they agree, so a new case must keep the three in step. The name serves as
// test name and file name.
struct FormatCase {
  const char* name;
  uint16_t tag;
  uint16_t bits;
  uint16_t channels;
  Encoder encode;
  bool peakChunk; // the PEAK chunk that float writers put before the data
};

// A 0.2 s chirp at 44,100 Hz in the case's encoding; every channel carries it.
std::vector<uint8_t> FormatBytes(const FormatCase& c) {
  std::vector<uint8_t> data;
  // Samples run in the outer loop and channels in the inner one, which gives the interleaved order
  // of WAV data. For 16-bit stereo this makes 8820 * 2 * 2 = 35280 bytes.
  for (int16_t sample : tool_test::Chirp(8820))
    for (int channel = 0; channel < c.channels; ++channel) c.encode(sample / 32768.0, data);
  std::vector<uint8_t> bytes = test_support::WavBytes(c.tag, c.channels, 44100, c.bits, data);
  if (!c.peakChunk) return bytes;
  std::vector<uint8_t> peak;
  test_support::PutTag(peak, "PEAK");
  // A chunk's size leaves out its own tag and size field. Version and time stamp take 8 bytes and
  // each channel 8 more, a peak value and its position: 16 for mono, 24 for stereo.
  test_support::Put32(peak, 8 + 8u * c.channels);
  test_support::Put32(peak, 1); // version
  test_support::Put32(peak, 0); // time stamp
  for (int channel = 0; channel < c.channels; ++channel) {
    Float32(12000.0 / 32768.0, peak);
    test_support::Put32(peak, 0);
  }
  // Offset 36 is the end of the fmt chunk: 12 bytes of RIFF header, 8 of chunk header, 16 of fmt
  // fields. The data chunk moves back whole, so its own size stays right.
  bytes.insert(bytes.begin() + 36, peak.begin(), peak.end());
  // WavBytes set the RIFF size before the insertion, so it is set again, little-endian at offset
  // 4. The mono float file has 44 + 35280 + 24 = 35348 bytes and announces 35340.
  const uint32_t riff = static_cast<uint32_t>(bytes.size() - 8);
  for (int b = 0; b < 4; ++b) bytes[4 + b] = static_cast<uint8_t>(riff >> (8 * b));
  return bytes;
}

class IomhostFormats : public testing::TestWithParam<FormatCase> {};

// Loopback compares what the module plays with what iomhost decodes itself:
// a match says both read the file alike, and that it is not silent.
TEST_P(IomhostFormats, LoopBackExactly) {
  TempFile file(std::string(GetParam().name) + ".wav");
  const std::vector<uint8_t> bytes = FormatBytes(GetParam());
  ASSERT_TRUE(tool_test::WriteFileBytes(file.Path(), std::string(bytes.begin(), bytes.end())));
  ToolRun run = RunTool({"loopback", file.Path()});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  // The count is of sample frames, not of values: 0.2 s at 44,100 Hz is 8820 for the stereo cases
  // too, although their data holds 17640 values.
  EXPECT_TRUE(Holds(run.out, "match: the recording holds all 8820 played samples exactly"))
      << Describe(run);
}

// The last argument names each test after its case. GoogleTest wants these names unique and made
// of letters, digits and underscores, so a new case's name is bound by that.
INSTANTIATE_TEST_SUITE_P(
    Encodings, IomhostFormats,
    testing::Values(FormatCase{"Pcm8", 1, 8, 1, Pcm8, false},
                    FormatCase{"Pcm16Stereo", 1, 16, 2, Pcm16, false},
                    FormatCase{"Pcm24", 1, 24, 1, Pcm24, false},
                    FormatCase{"Float32", 3, 32, 1, Float32, false},
                    FormatCase{"Float32WithPeak", 3, 32, 1, Float32, true},
                    FormatCase{"Float32StereoWithPeak", 3, 32, 2, Float32, true},
                    FormatCase{"Float64", 3, 64, 1, Float64, false}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The lambda takes an unsigned char because tolower is undefined for negative values other than
// EOF, which a plain char above 0x7F can be.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(IomhostFiles, EightBitWavIsCalledUnsigned) {
  TempFile file("eight.wav");
  const std::vector<uint8_t> bytes = FormatBytes(FormatCase{"Pcm8", 1, 8, 1, Pcm8, false});
  ASSERT_TRUE(tool_test::WriteFileBytes(file.Path(), std::string(bytes.begin(), bytes.end())));
  ToolRun run = RunTool({"play", file.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(Lower(run.err), "unsigned 8")) << run.err;
}

TEST(IomhostFiles, AWavCutShortPlaysWithAWarning) {
  TempFile file("cut.wav");
  // One second of 16-bit mono, 88200 bytes, with every sample 0x1010.
  std::vector<uint8_t> data(44100 * 2, 0x10);
  std::vector<uint8_t> bytes = test_support::WavBytes(1, 1, 44100, 16, data);
  // Only the bytes are cut, to the 44-byte header and 22050 samples. The header still announces
  // 88200 bytes of data, hence 1.00 s against 0.50 s in the warning.
  bytes.resize(44 + 22050 * 2);
  ASSERT_TRUE(tool_test::WriteFileBytes(file.Path(), std::string(bytes.begin(), bytes.end())));
  ToolRun run = RunTool({"play", file.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(
      run.err, "iomhost: warning: \"" + file.Path() +
                   "\" is cut short: its header announces 1.00 s, the file holds 0.50 s; playing "
                   "what is there\n"))
      << run.err;

  // A whole file, and a stream's header of unknown size, give no warning.
  bytes = test_support::WavBytes(1, 1, 44100, 16, data);
  ASSERT_TRUE(tool_test::WriteFileBytes(file.Path(), std::string(bytes.begin(), bytes.end())));
  run = RunTool({"play", file.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_FALSE(Holds(run.err, "warning")) << run.err;
  // Offset 4 holds the RIFF size and offset 40 the data size. Both become 0xFFFFFFFF, far more
  // than the file holds, yet this must not be taken for a file cut short.
  for (size_t at : {size_t{4}, size_t{40}})
    for (int b = 0; b < 4; ++b) bytes[at + static_cast<size_t>(b)] = 0xFF;
  ASSERT_TRUE(tool_test::WriteFileBytes(file.Path(), std::string(bytes.begin(), bytes.end())));
  run = RunTool({"play", file.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_FALSE(Holds(run.err, "warning")) << run.err;
}

// The rates the module's decoder takes, at and past each end: a file it
// cannot decode is the file's exit code whatever the reason, never a play
// that fails.
TEST(IomhostFiles, ARateTheDecoderRefusesIsAFileError) {
  struct RateCase {
    int rate;
    int code;
  };
  // Each limit is paired with its nearest refused neighbour, so a bound that moves by a single
  // hertz fails here.
  const RateCase cases[] = {{999, 5}, {1000, 0}, {768000, 0}, {768001, 5}};
  TempFile file("rate.wav");
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    // Each pass writes 20 ms of silence over the same file; the integer division gives 19 samples
    // at 999 Hz and 20 at 1000 Hz.
    ASSERT_TRUE(test_support::WriteWav16(file.Path(), c.rate, 1,
                                         std::vector<int16_t>(static_cast<size_t>(c.rate) / 50)));
    ToolRun run = RunTool({"play", file.Path()});
    EXPECT_EQ(run.exitCode, c.code) << Describe(run);
    if (c.code != 0) {
      EXPECT_TRUE(Holds(run.err, "iomhost: error: cannot play: \"" + file.Path() +
                                     "\" has a sample rate of " + std::to_string(c.rate) +
                                     " Hz; the module decodes 1000 to 768000 Hz\n"))
          << run.err;
    }
  }
}

TEST(IomhostFiles, OneSampleIsOneSample) {
  TempFile out("one.wav");
  // At 44,100 Hz this is 0.441 of a sample. The request must still yield one sample, not an empty
  // file, and the message must use the singular.
  ToolRun run = RunTool({"record", "--seconds", "0.00001", out.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "wrote 1 sample (0.00 s) to ")) << run.err;
  tool_test::ExpectHeaderTellsTheFile(out.Path(), 1);
}

TEST(IomhostFiles, ARecordingThatFitsIsAPlainWav) {
  TempFile out("plain.wav");
  ToolRun run = RunTool({"record", "--seconds", "0.3", out.Path()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  const std::string bytes = tool_test::ReadText(out.Path());
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  tool_test::ExpectHeaderTellsTheFile(out.Path(), 13230);
  // Plain PCM, format tag 1, as every reader takes it; not the extensible form.
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  // The format tag follows the chunk's 4-byte tag and 4-byte size. The explicit length 2 is
  // needed, since a string built from the literal alone would end before its zero byte.
  EXPECT_EQ(bytes.substr(fmt + 8, 2), std::string("\x01\x00", 2));
}

struct RecordedCase {
  const char* name;
  const char* magic; // the file's first bytes; null: refused with exit 2
};

// The extension picks the format: on Linux whatever libsndfile writes, on
// Windows WAV alone; the rest is refused before anything is recorded, with
// the list of what is written.
class IomhostRecordedFormats : public testing::TestWithParam<RecordedCase> {};

TEST_P(IomhostRecordedFormats, TheExtensionPicksTheFormat) {
  const RecordedCase& c = GetParam();
  TempFile out(c.name);
  ToolRun run = RunTool({"record", "--seconds", "0.3", out.Path()});
  if (c.magic == nullptr) {
    EXPECT_EQ(run.exitCode, 2) << Describe(run);
    EXPECT_TRUE(Holds(run.err, "iomhost: error: cannot record into \"" + out.Path() +
                                   "\": its extension names no format that iomhost writes; "
                                   "it writes "))
        << run.err;
    // The 10 is the length of "it writes ", so `from` is where the list of formats begins; the
    // list ends before " (see".
    const size_t from = run.err.find("it writes ") + 10;
    // The added separators let the first and last entries match like those in between: "wav, flac"
    // becomes ", wav, flac,". Each search below then finds whole names, not parts of longer ones.
    const std::string list = ", " + run.err.substr(from, run.err.find(" (see") - from) + ",";
    EXPECT_TRUE(Holds(list, ", wav,")) << run.err;
    EXPECT_FALSE(Holds(list, ", raw,")) << run.err;
    EXPECT_EQ(tool_test::ReadText(out.Path()), "");
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(tool_test::ReadText(out.Path()).substr(0, 4), c.magic);
  ToolRun play = RunTool({"play", out.Path()});
  ASSERT_EQ(play.exitCode, 0) << Describe(play);
  // The text stops at 0.3, which leaves the second decimal of the length open.
  EXPECT_TRUE(Holds(play.err, "44100 Hz, 1 channel, 0.3")) << play.err;
}

INSTANTIATE_TEST_SUITE_P(
    Extensions, IomhostRecordedFormats,
#ifdef _WIN32
    testing::Values(RecordedCase{"take.WAV", "RIFF"}, RecordedCase{"take", "RIFF"},
                    RecordedCase{"take.flac", nullptr}, RecordedCase{"take.ogg", nullptr},
                    RecordedCase{"take.raw", nullptr}),
#else
    testing::Values(RecordedCase{"take.WAV", "RIFF"}, RecordedCase{"take", "RIFF"},
                    RecordedCase{"take.flac", "fLaC"}, RecordedCase{"take.ogg", "OggS"},
                    RecordedCase{"take.aiff", "FORM"}, RecordedCase{"take.aif", "FORM"},
                    RecordedCase{"take.caf", "caff"}, RecordedCase{"take.raw", nullptr},
                    RecordedCase{"take.xyz", nullptr}),
#endif
    [](const testing::TestParamInfo<RecordedCase>& info) {
      // GoogleTest refuses a dot in a test name, so every character but an ASCII letter becomes an
      // underscore: "take.WAV" gives "take_WAV". Names that differ only in other characters,
      // digits included, would collide.
      std::string name;
      for (const char* c = info.param.name; *c != '\0'; ++c)
        name += (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ? *c : '_';
      return name;
    });

TEST(IomhostFiles, NamesOutsideAsciiAndTheAnsiCodePage) {
  // Cyrillic, a check mark and an accent: on Win32 no ANSI code page holds
  // them all, so the module is handed the short name.
  TempFile out("\xd0\xb7\xd0\xb2\xd1\x83\xd0\xba \xe2\x9c\x93 \xc3\xa9.wav");
  // The device setting applies to this run alone. The play and loopback runs below need only the
  // file it leaves, which is why a failed recording ends the test.
  ToolRun run = RunTool({"record", "--seconds", "0.5", out.Path()},
                        {{"VCARD_DEVICES", "Virtual Card:source=sine:440"}});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(Holds(run.err, "wrote 22050 samples (0.50 s) to " + out.Path())) << run.err;
  tool_test::ExpectHeaderTellsTheFile(out.Path(), 22050);

  ToolRun play = RunTool({"play", out.Path()});
  ASSERT_EQ(play.exitCode, 0) << Describe(play);
  EXPECT_TRUE(Holds(play.err, "played " + out.Path() + " 1 time")) << play.err;

  ToolRun loopback = RunTool({"loopback", out.Path()});
  ASSERT_EQ(loopback.exitCode, 0) << Describe(loopback);
  EXPECT_TRUE(Holds(loopback.out, "match: the recording holds all 22050 played samples exactly"))
      << loopback.out;
}

} // namespace
