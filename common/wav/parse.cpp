/*
 * Walks the RIFF chunks from byte 12 until both fmt and data are found, in either order. A fmt
 * body goes through ParseFormatChunk; for data only the place and size are noted, so no samples
 * are read. Results gather in a local Layout until the checks pass.
 */
#include <cstring>

#include "wav/format_chunk.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace wav {
namespace {

bool IsTag(const uint8_t* id, const char* tag) { return std::memcmp(id, tag, 4) == 0; }

// Encoding is not compared because it follows from tag and bits.
bool Same(const Format& a, const Format& b) {
  return a.tag == b.tag && a.channels == b.channels && a.rate == b.rate &&
         a.blockAlign == b.blockAlign && a.bits == b.bits;
}

} // namespace

Status Parse(ByteReader& reader, Layout* layout) {
  uint8_t riff[12];
  if (reader.ReadAt(0, riff, sizeof riff) != sizeof riff || !IsTag(riff, "RIFF") ||
      !IsTag(riff + 8, "WAVE"))
    return Status::kNotWave;
  const uint64_t end = reader.Size();
  Layout found;
  bool haveFormat = false;
  bool haveData = false;
  for (uint64_t at = sizeof riff; !(haveFormat && haveData) && at + 8 <= end;) {
    uint8_t header[8];
    if (reader.ReadAt(at, header, sizeof header) != sizeof header) break;
    const uint64_t body = at + sizeof header;
    // Every chunk ends at the end of the file at the latest.
    const uint32_t declared = Le32(header + 4);
    // The loop condition keeps body within end, so the subtraction cannot wrap; 1000 declared with
    // 600 left gives 600.
    const uint32_t size = declared < end - body ? declared : static_cast<uint32_t>(end - body);
    if (IsTag(header, "fmt ")) {
      uint8_t bytes[kFormatChunkBytes] = {};
      const size_t want = size < sizeof bytes ? size : sizeof bytes;
      if (reader.ReadAt(body, bytes, want) != want) break;
      Format format;
      const Status status = ParseFormatChunk(bytes, size, &format);
      if (status != Status::kOk) return status;
      if (haveFormat && !Same(format, found.format)) return Status::kRepeatedChunk;
      found.format = format;
      haveFormat = true;
    } else if (IsTag(header, "data")) {
      if (haveData) return Status::kRepeatedChunk;
      found.dataOffset = body;
      found.dataBytes = size;
      haveData = true;
    }
    // An odd body is followed by a pad byte: 5 bytes at 20 put the next header at 26.
    at = body + size + (size & 1);
  }
  if (!haveFormat) return Status::kNoFormat;
  if (!haveData) return Status::kNoData;
  // Done after the loop because data may precede fmt; with 4-byte frames, 10 bytes become 8.
  found.dataBytes -= found.dataBytes % found.format.blockAlign;
  *layout = found;
  return Status::kOk;
}

} // namespace wav
