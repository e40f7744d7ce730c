// The shared WAV library: every header edge case its users rely on, the
// canonical header it writes, and its two byte readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wav/file_reader.h"
#include "wav/memory_reader.h"
#include "wav/wav.h"
#include "wav_file.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::Put16;
using test_support::Put32;
using test_support::PutTag;
using wav::Encoding;
using wav::Status;

constexpr uint16_t kPcm = wav::kTagPcm;
constexpr uint16_t kFloat = wav::kTagFloat;
// The 14 bytes that follow the two-byte sub tag in an extensible fmt body; sub tag and tail
// together fill its 16-byte GUID.
constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A 16-byte fmt body, or longer with `extra` bytes after it.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
          const Bytes& extra = {}) {
  // The fields go out in file order, 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. Nothing is checked here, so
  // that a case can ask for fields that contradict each other, such as three-byte frames of one
  // 16-bit channel.
  Bytes out;
  Put16(out, tag);
  Put16(out, channels);
  Put32(out, rate);
  // The byte rate is derived from the two arguments, 44100 * 2 = 88200 for Mono16, so a fmt body
  // built here cannot carry one that disagrees with them.
  Put32(out, rate * blockAlign);
  Put16(out, blockAlign);
  Put16(out, bits);
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}
Bytes Mono16() { return Fmt(kPcm, 1, 44100, 2, 16); }

// The extensible form's 40-byte body.
struct Extension {
  uint16_t validBits;
  uint16_t subTag;
  // Sets the number in the size field and nothing else. The bytes after that field stay 2 + 4 + 2
  // + 14 = 22 whatever it says, so 10 gives a full-length body with a size that is too short.
  uint16_t size = 22;
  bool tagGuid = true;
};
// The rate is fixed at 48000, which the expected rows repeat. The 24 bytes of extension after the
// 16 plain ones make a 40-byte body, so samples that follow directly start at 12 + 8 + 40 + 8 =
// 68.
Bytes Extensible(uint16_t channels, uint16_t blockAlign, uint16_t bits, const Extension& e) {
  Bytes extra;
  Put16(extra, e.size);
  Put16(extra, e.validBits);
  Put32(extra, 0); // channel mask
  Put16(extra, e.subTag);
  extra.insert(extra.end(), kTagGuidTail, kTagGuidTail + sizeof kTagGuidTail);
  // Spoils the tail but leaves the sub tag as it was, so a parser that looked at the sub tag alone
  // would wrongly report a known format.
  if (!e.tagGuid) extra.back() ^= 0xFF;
  return Fmt(wav::kTagExtensible, channels, 48000, blockAlign, bits, extra);
}

struct Chunk {
  std::string id;
  Bytes body;
  // Signed and wider than the 32-bit field it fills, so that -1 stays distinct from a declared
  // 0xFFFFFFFF.
  int64_t declared = -1; // -1: the body's size
  bool pad = true;       // the pad byte after an odd body
};

// Lays the chunks out in the order given, without checking that they make sense together. A
// declared size changes only the chunk's size field; the bytes written are still those of the
// body.
Bytes Riff(const std::vector<Chunk>& chunks, const char* riff = "RIFF", const char* form = "WAVE") {
  Bytes out;
  PutTag(out, riff);
  Put32(out, 0);
  PutTag(out, form);
  for (const Chunk& c : chunks) {
    PutTag(out, c.id.c_str());
    Put32(out, static_cast<uint32_t>(c.declared >= 0 ? c.declared
                                                     : static_cast<int64_t>(c.body.size())));
    out.insert(out.end(), c.body.begin(), c.body.end());
    // Goes by the real body length, not the declared one, and the size field does not count the
    // pad: a body of 7 bytes declares 7 and takes up 8.
    if (c.pad && c.body.size() % 2 != 0) out.push_back(0);
  }
  // The total is known only now, so the placeholder zero at offset 4 is overwritten, low byte
  // first. The size leaves out the RIFF tag and the field itself: the canonical file has 48 bytes
  // and stores 40.
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<uint8_t>(riffSize >> (8 * b));
  return out;
}

Bytes Canonical() { return Riff({{"fmt ", Mono16()}, {"data", Bytes(4, 0x11)}}); }

struct Expected {
  // For the extensible form this is the sub tag, as long as the GUID tail matches; otherwise it
  // stays kTagExtensible.
  uint16_t tag;
  uint16_t channels;
  uint32_t rate;
  // One refused row depends on this field's width: 16385 channels of 4 bytes need 65540, which cut
  // to 16 bits is 4, the very block align its header states. The parser has to compare before it
  // narrows.
  uint16_t blockAlign;
  // The container's bits as the fmt chunk states them, not the valid bits: 24 valid bits in 32 are
  // expected as 32.
  uint16_t bits;
  // Follows the bytes per sample rather than the exact bits, so 12-bit pcm counts as kPcm16 and
  // 20-bit as kPcm24. A layout without an encoding of its own still parses with kOk and gives
  // kUnknown.
  Encoding encoding;
  uint64_t dataOffset;
  // What can really be read: the declared size, limited to what the file holds and then to whole
  // frames. Seven bytes of four-byte frames give 4.
  uint32_t dataBytes;
};
constexpr Expected kMono16 = {kPcm, 1, 44100, 2, 16, Encoding::kPcm16, 44, 4};

struct Case {
  const char* name;
  Bytes file;
  Status status;
  Expected expected; // checked on kOk only
};

// Takes the row by value, so the shared kMono16 stays unchanged and only the position and length
// differ.
Expected WithData(Expected e, uint64_t offset, uint32_t bytes) {
  e.dataOffset = offset;
  e.dataBytes = bytes;
  return e;
}

TEST(WavParse, EveryHeaderEdgeCase) {
  Bytes riffSizeZero = Canonical();
  std::memset(&riffSizeZero[4], 0, 4);
  // Also the source of the cut files. Eleven bytes end one short of the 12-byte RIFF header; forty
  // bytes keep the data chunk's id, at 36 to 39, but lose its size.
  const Bytes canonical = Canonical();
  const Bytes mono16 = Mono16();
  // Two whole frames of 16-bit mono, so the expected length stays 4 when the data chunk declares
  // 2000 or 0xFFFFFFFF.
  const Bytes data4(4, 0x11);
  // In the plain layout the samples start at 12 + 8 + 16 + 8 = 44. Two more fmt bytes make it 46,
  // a padded three-byte chunk in front adds 8 + 3 + 1 for 56, data placed first starts at 20, and
  // a second plain fmt chunk adds 24 for 68. The repeat rows depend on order: parsing ends once
  // both fmt and data are found, so later chunks are ignored, while a second data chunk met during
  // the search for fmt is refused.
  const std::vector<Case> cases = {
      {"canonical pcm16 mono", canonical, Status::kOk, kMono16},
      {"RIFF size field zero, as streamed", riffSizeZero, Status::kOk, kMono16},
      {"fmt of 18 bytes with an empty extension",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 2, 16, {0, 0})}, {"data", data4}}), Status::kOk,
       WithData(kMono16, 46, 4)},

      // Not a WAVE file at all.
      {"empty file", {}, Status::kNotWave, {}},
      {"cut in the RIFF header",
       Bytes(canonical.begin(), canonical.begin() + 11),
       Status::kNotWave,
       {}},
      {"big-endian RIFX",
       Riff({{"fmt ", Mono16()}, {"data", data4}}, "RIFX"),
       Status::kNotWave,
       {}},
      {"RIFF of another form",
       Riff({{"fmt ", Mono16()}, {"data", data4}}, "RIFF", "AVI "),
       Status::kNotWave,
       {}},

      // Chunks missing, cut or run past the end.
      {"no fmt chunk", Riff({{"data", data4}}), Status::kNoFormat, {}},
      {"chunk ids are case-sensitive",
       Riff({{"FMT ", Mono16()}, {"data", data4}}),
       Status::kNoFormat,
       {}},
      {"no data chunk", Riff({{"fmt ", Mono16()}}), Status::kNoData, {}},
      {"cut in the data chunk's header",
       Bytes(canonical.begin(), canonical.begin() + 40),
       Status::kNoData,
       {}},
      {"fmt size runs past the file",
       Riff({{"fmt ", Mono16(), 0xFFFFFFF0}, {"data", data4}}),
       Status::kNoData,
       {}},
      {"unknown chunk runs past the file",
       Riff({{"fmt ", Mono16()}, {"LIST", Bytes(6), 1000}, {"data", data4}}),
       Status::kNoData,
       {}},
      {"data size runs past the file", Riff({{"fmt ", Mono16()}, {"data", data4, 2000}}),
       Status::kOk, kMono16},
      {"data size unknown", Riff({{"fmt ", Mono16()}, {"data", data4, 0xFFFFFFFF}}), Status::kOk,
       kMono16},
      {"last partial frame dropped",
       Riff({{"fmt ", Fmt(kPcm, 2, 44100, 4, 16)}, {"data", Bytes(7)}}),
       Status::kOk,
       {kPcm, 2, 44100, 4, 16, Encoding::kPcm16, 44, 4}},
      {"odd data at the end without its pad",
       Riff({{"fmt ", Fmt(kPcm, 1, 8000, 1, 8)}, {"data", Bytes(3), -1, false}}),
       Status::kOk,
       {kPcm, 1, 8000, 1, 8, Encoding::kPcm8, 44, 3}},
      {"odd chunk at the end without its pad",
       Riff({{"fmt ", Mono16()}, {"LIST", Bytes(3), -1, false}}),
       Status::kNoData,
       {}},
      {"odd-sized chunk before fmt, padded",
       Riff({{"LIST", Bytes(3, 0x55)}, {"fmt ", Mono16()}, {"data", data4}}), Status::kOk,
       WithData(kMono16, 56, 4)},
      {"data before fmt", Riff({{"data", data4}, {"fmt ", Mono16()}}), Status::kOk,
       WithData(kMono16, 20, 4)},

      // The fmt chunk's fields.
      {"fmt of 14 bytes",
       Riff({{"fmt ", Bytes(mono16.begin(), mono16.begin() + 14)}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"fmt cut by the end of the file",
       Riff({{"fmt ", Bytes(mono16.begin(), mono16.begin() + 10), 16}}),
       Status::kBadFormat,
       {}},
      {"no channel",
       Riff({{"fmt ", Fmt(kPcm, 0, 44100, 0, 16)}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"rate 0", Riff({{"fmt ", Fmt(kPcm, 1, 0, 2, 16)}, {"data", data4}}), Status::kBadFormat, {}},
      {"0 bits",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 2, 0)}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"block align 0 of another tag",
       Riff({{"fmt ", Fmt(0x1234, 1, 44100, 0, 16)}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"pcm block align disagrees",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 3, 16)}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"float block align disagrees",
       Riff({{"fmt ", Fmt(kFloat, 1, 44100, 8, 32)}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"frame wider than a block align holds",
       Riff({{"fmt ", Fmt(kPcm, 16385, 44100, 4, 32)}, {"data", data4}}),
       Status::kBadFormat,
       {}},

      // Sample layouts.
      {"pcm8 stereo",
       Riff({{"fmt ", Fmt(kPcm, 2, 22050, 2, 8)}, {"data", data4}}),
       Status::kOk,
       {kPcm, 2, 22050, 2, 8, Encoding::kPcm8, 44, 4}},
      {"12-bit pcm in 16-bit containers",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 2, 12)}, {"data", data4}}),
       Status::kOk,
       {kPcm, 1, 44100, 2, 12, Encoding::kPcm16, 44, 4}},
      {"pcm24",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 3, 24)}, {"data", Bytes(6)}}),
       Status::kOk,
       {kPcm, 1, 44100, 3, 24, Encoding::kPcm24, 44, 6}},
      {"20-bit pcm in 24-bit containers",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 3, 20)}, {"data", Bytes(6)}}),
       Status::kOk,
       {kPcm, 1, 44100, 3, 20, Encoding::kPcm24, 44, 6}},
      {"pcm32",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 4, 32)}, {"data", data4}}),
       Status::kOk,
       {kPcm, 1, 44100, 4, 32, Encoding::kPcm32, 44, 4}},
      {"40-bit pcm is reported, not decoded",
       Riff({{"fmt ", Fmt(kPcm, 1, 44100, 5, 40)}, {"data", Bytes(5)}}),
       Status::kOk,
       {kPcm, 1, 44100, 5, 40, Encoding::kUnknown, 44, 5}},
      {"float32",
       Riff({{"fmt ", Fmt(kFloat, 1, 44100, 4, 32)}, {"data", data4}}),
       Status::kOk,
       {kFloat, 1, 44100, 4, 32, Encoding::kFloat32, 44, 4}},
      {"float64",
       Riff({{"fmt ", Fmt(kFloat, 1, 44100, 8, 64)}, {"data", Bytes(8)}}),
       Status::kOk,
       {kFloat, 1, 44100, 8, 64, Encoding::kFloat64, 44, 8}},
      {"24-bit float is reported, not decoded",
       Riff({{"fmt ", Fmt(kFloat, 1, 44100, 3, 24)}, {"data", Bytes(3)}}),
       Status::kOk,
       {kFloat, 1, 44100, 3, 24, Encoding::kUnknown, 44, 3}},
      {"another tag is reported, not decoded",
       Riff({{"fmt ", Fmt(0x1234, 1, 44100, 2, 16)}, {"data", data4}}),
       Status::kOk,
       {0x1234, 1, 44100, 2, 16, Encoding::kUnknown, 44, 4}},
      {"a compressed tag's block align is its own",
       Riff({{"fmt ", Fmt(2, 1, 8000, 256, 4)}, {"data", Bytes(512)}}),
       Status::kOk,
       {2, 1, 8000, 256, 4, Encoding::kUnknown, 44, 512}},

      // The extensible form.
      {"extensible pcm24 stereo",
       Riff({{"fmt ", Extensible(2, 6, 24, {24, kPcm})}, {"data", Bytes(12)}}),
       Status::kOk,
       {kPcm, 2, 48000, 6, 24, Encoding::kPcm24, 68, 12}},
      {"extensible float32",
       Riff({{"fmt ", Extensible(1, 4, 32, {32, kFloat})}, {"data", data4}}),
       Status::kOk,
       {kFloat, 1, 48000, 4, 32, Encoding::kFloat32, 68, 4}},
      {"extensible 24 valid bits in 32",
       Riff({{"fmt ", Extensible(1, 4, 32, {24, kPcm})}, {"data", data4}}),
       Status::kOk,
       {kPcm, 1, 48000, 4, 32, Encoding::kPcm32, 68, 4}},
      {"extensible valid bits unset",
       Riff({{"fmt ", Extensible(1, 2, 16, {0, kPcm})}, {"data", data4}}),
       Status::kOk,
       {kPcm, 1, 48000, 2, 16, Encoding::kPcm16, 68, 4}},
      {"extensible of another GUID is reported, not decoded",
       Riff({{"fmt ", Extensible(1, 2, 16, {16, kPcm, 22, false})}, {"data", data4}}),
       Status::kOk,
       {wav::kTagExtensible, 1, 48000, 2, 16, Encoding::kUnknown, 68, 4}},
      {"extensible block align disagrees",
       Riff({{"fmt ", Extensible(1, 3, 16, {16, kPcm})}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"extensible without its extension",
       Riff({{"fmt ", Fmt(wav::kTagExtensible, 1, 48000, 2, 16, {0, 0})}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"extensible with a short extension size",
       Riff({{"fmt ", Extensible(1, 2, 16, {16, kPcm, 10})}, {"data", data4}}),
       Status::kBadFormat,
       {}},
      {"extensible valid bits above the container",
       Riff({{"fmt ", Extensible(1, 2, 16, {24, kPcm})}, {"data", data4}}),
       Status::kBadFormat,
       {}},

      // Chunks that repeat.
      {"the same fmt twice", Riff({{"fmt ", Mono16()}, {"fmt ", Mono16()}, {"data", data4}}),
       Status::kOk, WithData(kMono16, 68, 4)},
      {"a second fmt that says otherwise",
       Riff({{"fmt ", Mono16()}, {"fmt ", Fmt(kPcm, 1, 48000, 2, 16)}, {"data", data4}}),
       Status::kRepeatedChunk,
       {}},
      {"two data chunks before fmt",
       Riff({{"data", data4}, {"data", data4}, {"fmt ", Mono16()}}),
       Status::kRepeatedChunk,
       {}},
      {"chunks after fmt and data are not read",
       Riff({{"fmt ", Mono16()},
             {"data", data4},
             {"fmt ", Fmt(kFloat, 1, 44100, 4, 32)},
             {"data", data4}}),
       Status::kOk, kMono16},
  };
  for (const Case& c : cases) {
    // The rows share the same assertions, so the name is what tells a failing row from the others.
    SCOPED_TRACE(c.name);
    // For the empty file the size is 0 and the pointer may be null, so the reader has to go by the
    // size.
    wav::MemoryReader reader(c.file.data(), c.file.size());
    wav::Layout layout;
    // A marker that no row expects as a length. It shows whether a refused parse wrote to this
    // field; the other fields are not watched.
    layout.dataBytes = 0xDEAD;
    // A wrong status ends the whole test, since the layout could not be judged after it. The field
    // checks below let the remaining rows run.
    ASSERT_EQ(wav::Parse(reader, &layout), c.status);
    if (c.status != Status::kOk) {
      EXPECT_EQ(layout.dataBytes, 0xDEADu) << "a refusal leaves the layout alone";
      continue;
    }
    const Expected& e = c.expected;
    EXPECT_EQ(layout.format.tag, e.tag);
    EXPECT_EQ(layout.format.channels, e.channels);
    EXPECT_EQ(layout.format.rate, e.rate);
    EXPECT_EQ(layout.format.blockAlign, e.blockAlign);
    EXPECT_EQ(layout.format.bits, e.bits);
    EXPECT_EQ(layout.format.encoding, e.encoding);
    EXPECT_EQ(layout.dataOffset, e.dataOffset);
    EXPECT_EQ(layout.dataBytes, e.dataBytes);
  }
}

// Checks the writer in two ways: byte for byte against a header spelled out by hand, then by
// parsing what it wrote for several formats. The first part matters because a writer and a parser
// that shared a mistake would still agree with each other.
TEST(WavHeader, IsTheCanonicalHeaderAndParsesBack) {
  uint8_t header[wav::kHeaderBytes];
  ASSERT_TRUE(wav::WriteHeader(kPcm, 1, 8000, 16, 6, header));
  // Numbers are little-endian. The RIFF size is 36 + 6 = 42, the rate 0x1F40 is 8000, and the byte
  // rate 0x3E80 is 8000 * 2 = 16000.
  const uint8_t expected[wav::kHeaderBytes] = {
      'R', 'I', 'F', 'F', 42, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x40, 0x1F, 0,   0,   0x80, 0x3E,
      0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  6,    0,   0,   0};
  EXPECT_EQ(Bytes(header, header + sizeof header), Bytes(expected, expected + sizeof expected));

  struct Format {
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t bits;
    Encoding encoding;
  };
  for (const Format& f :
       {Format{kPcm, 1, 44100, 16, Encoding::kPcm16}, Format{kPcm, 2, 22050, 8, Encoding::kPcm8},
        Format{kPcm, 6, 96000, 24, Encoding::kPcm24},
        Format{kFloat, 2, 48000, 32, Encoding::kFloat32},
        Format{kFloat, 1, 8000, 64, Encoding::kFloat64}}) {
    // The bit depth is enough to name the format, as no two in the list share one.
    SCOPED_TRACE(f.bits);
    // Ten whole frames, so the parser has no partial frame to drop, and an even count, so no pad
    // byte is due. Six channels of 24 bits give 10 * 6 * 3 = 180.
    const uint32_t dataBytes = 10u * f.channels * (f.bits / 8);
    ASSERT_TRUE(wav::WriteHeader(f.tag, f.channels, f.rate, f.bits, dataBytes, header));
    Bytes file(header, header + sizeof header);
    // The sample bytes have to be there, because Parse limits dataBytes to what the file holds.
    file.resize(file.size() + dataBytes);
    wav::MemoryReader reader(file.data(), file.size());
    wav::Layout layout;
    ASSERT_EQ(wav::Parse(reader, &layout), Status::kOk);
    EXPECT_EQ(layout.format.tag, f.tag);
    EXPECT_EQ(layout.format.channels, f.channels);
    EXPECT_EQ(layout.format.rate, f.rate);
    EXPECT_EQ(layout.format.blockAlign, f.channels * (f.bits / 8));
    EXPECT_EQ(layout.format.encoding, f.encoding);
    EXPECT_EQ(layout.dataOffset, wav::kHeaderBytes);
    EXPECT_EQ(layout.dataBytes, dataBytes);
  }
}

TEST(WavHeader, CountsThePadByteAndRefusesSizesBeyond32Bits) {
  uint8_t header[wav::kHeaderBytes];
  ASSERT_TRUE(wav::WriteHeader(kPcm, 1, 8000, 8, 5, header));
  // 36 is the 44-byte header without its first 8 bytes. The sum of 42 fits in one byte, so looking
  // at the lowest byte of the field is enough.
  EXPECT_EQ(header[4], 36 + 5 + 1) << "the RIFF size holds the pad byte";
  EXPECT_EQ(header[40], 5) << "the data size does not";

  // The largest size accepted here. It is even and needs no pad, so the RIFF size comes to
  // 0xFFFFFFFE. One byte more is odd, and 36 plus the pad then passes 32 bits by one.
  ASSERT_TRUE(wav::WriteHeader(kPcm, 1, 8000, 8, 0xFFFFFFFFu - 37, header));
  // Overwrites the header left by the last success, so that the check of the first byte after the
  // refusals can notice a new 'R'.
  std::memset(header, 0xAB, sizeof header);
  EXPECT_FALSE(wav::WriteHeader(kPcm, 1, 8000, 8, 0xFFFFFFFFu - 36, header))
      << "the pad byte no longer fits";
  EXPECT_FALSE(wav::WriteHeader(kPcm, 1, 8000, 16, 0xFFFFFFFFu, header));
  // 65535 channels of 2 bytes need a block align of 131070.
  EXPECT_FALSE(wav::WriteHeader(kPcm, 0xFFFF, 8000, 16, 0, header)) << "block align past 16 bits";
  // The block align of 8 * 8 = 64 fits, but 400000000 * 64 is 25600000000, far above what the byte
  // rate field holds.
  EXPECT_FALSE(wav::WriteHeader(kFloat, 8, 400000000, 64, 0, header)) << "byte rate past 32 bits";
  EXPECT_EQ(header[0], 0xAB) << "nothing written";
}

// Both readers copy the same bytes for every offset and count, whatever
// order the reads come in.
TEST(WavByteReader, FileAndMemoryReadTheSameBytes) {
  Bytes bytes;
  // Steps of 7 modulo 256 repeat only after 256 bytes, so a read that lands 1 to 255 bytes off
  // returns different values.
  for (int i = 0; i < 5000; ++i) bytes.push_back(static_cast<uint8_t>(i * 7));
  const std::string path = test_support::TempPath("reader.bin");
  ASSERT_TRUE(test_support::WriteBytes(path, bytes));
  struct Read {
    uint64_t offset;
    size_t count;
    size_t expected;
  };
  // Reads past the end come back short: 4112 leaves 5000 - 4112 = 888 bytes, and 5000 leaves none.
  // The offset 1 << 40 would turn into 0 if it were cut to 32 bits, and then wrongly return 4
  // bytes. The list also steps backwards, and 108 spans the point at 112 where two earlier reads
  // met.
  const Read reads[] = {{0, 12, 12}, {12, 100, 100}, {112, 4000, 4000}, {4112, 2000, 888},
                        {100, 8, 8}, {4999, 5, 1},   {5000, 1, 0},      {1ull << 40, 4, 0},
                        {0, 0, 0},   {108, 8, 8}};
  {
    // The inner scope ends the reader's life before the file is removed, since Windows may refuse
    // to delete a file that is still open.
    wav::FileReader file(path);
    ASSERT_TRUE(file.IsOpen());
    wav::MemoryReader memory(bytes.data(), bytes.size());
    for (wav::ByteReader* reader :
         {static_cast<wav::ByteReader*>(&file), static_cast<wav::ByteReader*>(&memory)}) {
      SCOPED_TRACE(reader == &file ? "file" : "memory");
      EXPECT_EQ(reader->Size(), bytes.size());
      for (const Read& r : reads) {
        SCOPED_TRACE(r.offset);
        Bytes out(r.count, 0xEE);
        ASSERT_EQ(reader->ReadAt(r.offset, out.data(), r.count), r.expected);
        for (size_t i = 0; i < r.expected; ++i) ASSERT_EQ(out[i], bytes[r.offset + i]) << i;
      }
    }
  }
  std::remove(path.c_str());
  // Nothing may exist at this path. A reader that failed to open must still answer ReadAt, with a
  // count of 0.
  wav::FileReader missing(test_support::TempPath("missing.wav"));
  EXPECT_FALSE(missing.IsOpen());
  uint8_t byte = 0;
  EXPECT_EQ(missing.ReadAt(0, &byte, 1), 0u);
}

} // namespace
