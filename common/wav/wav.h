// RIFF/WAVE files: the parse of a file's layout and the canonical header. One
// policy for every reader of ours: play what a lenient reader would play,
// refuse what can be read two ways.
//
// Accepted: any RIFF size field; unknown chunks, odd-sized ones with their pad
// byte (or without it at the end of the file); fmt chunks longer than their
// fields; data before fmt; a data chunk whose size runs past the end of the
// file (the data ends there); a last partial frame (dropped); PCM samples
// narrower than their byte-aligned container; formats of other tags (reported,
// for the caller to refuse).
// Refused: no fmt or no data chunk; a fmt chunk shorter than its 16 bytes; no
// channel, no rate or no sample width; a PCM or float block align other than
// channels times the sample's bytes; an extensible format without its 22-byte
// extension or with more valid bits than its container; a second data chunk,
// or a second fmt chunk that says otherwise, before both are found.
//
// Threads: any thread; no shared state.
#ifndef COMMON_WAV_WAV_H
#define COMMON_WAV_WAV_H

#include <cstddef>
#include <cstdint>

#include "wav/byte_reader.h"

namespace wav {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

// How a sample is stored, when it is one of the common layouts: PCM of 1 to
// 4 bytes (8-bit unsigned, wider signed, a narrower sample in the high bits),
// IEEE float of 4 or 8 bytes, little-endian.
enum class Encoding { kUnknown, kPcm8, kPcm16, kPcm24, kPcm32, kFloat32, kFloat64 };

struct Format {
  // An extensible format gives its sub-format's tag; kTagExtensible stays
  // when the sub-format GUID is not one of the tag GUIDs.
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0; // bytes of one frame, never 0
  uint16_t bits = 0; // as declared: the sample's width, or the container's in the extensible form
  Encoding encoding = Encoding::kUnknown;
};

struct Layout {
  Format format;
  uint64_t dataOffset = 0; // from the start of the file
  uint32_t dataBytes = 0;  // whole frames, all within the file
};

enum class Status { kOk, kNotWave, kNoFormat, kBadFormat, kRepeatedChunk, kNoData };

// Reads chunks until both fmt and data are found; `layout` is set only on
// kOk. Chunks after those two are never read.
Status Parse(ByteReader& reader, Layout* layout);

// The canonical header: RIFF, a 16-byte fmt chunk, the data chunk's own
// header. The samples follow it, and a pad byte after an odd count.
constexpr size_t kHeaderBytes = 44;

// Writes the header of `dataBytes` sample bytes, the block align being
// channels times the sample's bytes. False, with nothing written, when a
// size or the byte rate does not fit its 32 bits.
bool WriteHeader(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes,
                 uint8_t (&header)[kHeaderBytes]);

} // namespace wav

#endif
