#include "wav/format_chunk.h"

#include <cstring>

#include "wav/little_endian.h"

namespace wav {
namespace {

// Every tag's sub-format GUID: the tag in the first two bytes, then these.
constexpr uint8_t kTagGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                      0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The extensible form's extension: valid bits, channel mask, GUID.
constexpr uint16_t kExtensionBytes = 22;

Encoding EncodingOf(uint16_t tag, uint16_t bits, uint32_t sampleBytes) {
  if (tag == kTagPcm) {
    switch (sampleBytes) {
    case 1:
      return Encoding::kPcm8;
    case 2:
      return Encoding::kPcm16;
    case 3:
      return Encoding::kPcm24;
    case 4:
      return Encoding::kPcm32;
    default:
      return Encoding::kUnknown;
    }
  }
  if (tag == kTagFloat && bits == 32) return Encoding::kFloat32;
  if (tag == kTagFloat && bits == 64) return Encoding::kFloat64;
  return Encoding::kUnknown;
}

} // namespace

Status ParseFormatChunk(const uint8_t* body, uint32_t size, Format* format) {
  if (size < 16) return Status::kBadFormat;
  Format f;
  f.tag = Le16(body);
  f.channels = Le16(body + 2);
  f.rate = Le32(body + 4);
  f.blockAlign = Le16(body + 12);
  f.bits = Le16(body + 14);
  if (f.tag == kTagExtensible) {
    if (size < kFormatChunkBytes || Le16(body + 16) < kExtensionBytes || Le16(body + 18) > f.bits)
      return Status::kBadFormat;
    if (std::memcmp(body + 26, kTagGuidTail, sizeof kTagGuidTail) == 0) f.tag = Le16(body + 24);
  }
  if (f.channels == 0 || f.rate == 0 || f.bits == 0 || f.blockAlign == 0) return Status::kBadFormat;
  // Only for the layouts we know does the block align have one right value.
  const uint32_t sampleBytes = (f.bits + 7u) / 8u;
  if ((f.tag == kTagPcm || f.tag == kTagFloat) && f.blockAlign != f.channels * sampleBytes)
    return Status::kBadFormat;
  f.encoding = EncodingOf(f.tag, f.bits, sampleBytes);
  *format = f;
  return Status::kOk;
}

} // namespace wav
