/*
 * Writes 16-bit little-endian samples and keeps the header in step with them. Create writes a
 * header for zero samples, Write appends data and then rewrites the header, and Close rewrites it
 * once more before closing. The sizes all derive from dataBytes_, which also tells WriteHeader
 * where the data ends. A failed write sets failed_, after which Write refuses and Close reports
 * failure without touching the header.
 */
#include "sound/wav_file_writer.h"

#include <cstring>

#include "system/file_system.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace iomhost {

namespace {

// The ds64 chunk's body: RIFF size, data size and sample count, 64 bits
// each, and an empty table. JUNK holds its place while the file is plain.
constexpr uint32_t kDs64Bytes = 28;
// The 8 is the extra chunk's own tag and size field.
constexpr size_t kRf64HeaderBytes = wav::kHeaderBytes + 8 + kDs64Bytes;
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

void PutLe64(uint8_t* p, uint64_t v) {
  wav::PutLe32(p, static_cast<uint32_t>(v));
  wav::PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

} // namespace

// The RIFF size counts everything after its own first 8 bytes, so the rest of the header plus the
// data must fit 32 bits. With a 44-byte header that is 4294967295 - 36, made even: 4294967258.
const uint32_t WavFileWriter::kMaxDataBytes = (0xFFFFFFFFu - (wav::kHeaderBytes - 8)) & ~1u;
const uint32_t WavFileWriter::kMaxPlainDataBytes = (0xFFFFFFFFu - (kRf64HeaderBytes - 8)) & ~1u;

WavFileWriter::WavFileWriter(WavGrowth growth, uint32_t plainDataBytes) : growth_(growth) {
  const uint32_t most = growth == WavGrowth::kEndsAtLimit ? kMaxDataBytes : kMaxPlainDataBytes;
  // Clearing the low bit keeps whole 2-byte samples: 101 becomes 100.
  plainDataBytes_ = (plainDataBytes < most ? plainDataBytes : most) & ~1u;
}

WavFileWriter::~WavFileWriter() { Close(); }

uint64_t WavFileWriter::SampleLimit() const {
  return growth_ == WavGrowth::kEndsAtLimit ? plainDataBytes_ / 2 : 0;
}

size_t WavFileWriter::HeaderBytes() const {
  return growth_ == WavGrowth::kEndsAtLimit ? wav::kHeaderBytes : kRf64HeaderBytes;
}

bool WavFileWriter::Create(const std::string& path, int rate, int channels) {
  file_ = OpenFile(path, "wb");
  if (file_ == nullptr) return false;
  rate_ = rate;
  channels_ = channels;
  dataBytes_ = 0;
  // Also leaves the file position just past the header, where the first Write appends.
  failed_ = !WriteHeader();
  return !failed_;
}

bool WavFileWriter::Write(const int16_t* samples, size_t count) {
  if (file_ == nullptr || failed_) return false;
  // Comparing against the room left avoids overflow in a sum. With a limit of 100 bytes and 96
  // written, 2 samples fit and 3 are refused whole; failed_ stays clear, so a smaller write can
  // still succeed.
  if (growth_ == WavGrowth::kEndsAtLimit && count > (plainDataBytes_ - dataBytes_) / 2)
    return false;
  uint8_t bytes[2048];
  bool ok = true;
  for (size_t done = 0; ok && done < count;) {
    const size_t chunk = count - done < sizeof bytes / 2 ? count - done : sizeof bytes / 2;
    for (size_t i = 0; i < chunk; ++i)
      wav::PutLe16(&bytes[i * 2], static_cast<uint16_t>(samples[done + i]));
    ok = std::fwrite(bytes, 1, chunk * 2, file_) == chunk * 2;
    done += chunk;
  }
  // The count must grow before the header is rewritten, because WriteHeader seeks to the end it
  // implies.
  if (ok) {
    dataBytes_ += static_cast<uint64_t>(count) * 2;
    ok = WriteHeader();
  }
  failed_ = !ok;
  return ok;
}

bool WavFileWriter::Close() {
  if (file_ == nullptr) return true;
  bool ok = !failed_ && WriteHeader();
  // fclose stands first so that it runs even when the header could not be written.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

// The whole header again, then back to the end of the data.
bool WavFileWriter::WriteHeader() {
  uint8_t canonical[wav::kHeaderBytes];
  const bool plain = dataBytes_ <= plainDataBytes_;
  if (!wav::WriteHeader(wav::kTagPcm, static_cast<uint16_t>(channels_),
                        static_cast<uint32_t>(rate_), 16,
                        plain ? static_cast<uint32_t>(dataBytes_) : 0, canonical))
    return false;
  uint8_t header[kRf64HeaderBytes];
  const size_t headerBytes = HeaderBytes();
  if (growth_ == WavGrowth::kEndsAtLimit) {
    std::memcpy(header, canonical, sizeof canonical);
  } else {
    // RIFF, WAVE; JUNK or ds64; then fmt and the data chunk's header.
    std::memcpy(header, canonical, 12);
    // JUNK and ds64 take the same space, so turning RF64 changes header bytes only and the audio
    // never moves.
    uint8_t* chunk = header + 12;
    std::memset(chunk, 0, 8 + kDs64Bytes);
    std::memcpy(chunk, plain ? "JUNK" : "ds64", 4);
    wav::PutLe32(chunk + 4, kDs64Bytes);
    std::memcpy(chunk + 8 + kDs64Bytes, canonical + 12, wav::kHeaderBytes - 12);
    const uint64_t riffBytes = headerBytes - 8 + dataBytes_;
    if (plain) {
      wav::PutLe32(header + 4, static_cast<uint32_t>(riffBytes));
    } else {
      std::memcpy(header, "RF64", 4);
      wav::PutLe32(header + 4, kUnknownSize);
      PutLe64(chunk + 8, riffBytes);
      PutLe64(chunk + 16, dataBytes_);
      // Samples per channel, that is, frames.
      PutLe64(chunk + 24, dataBytes_ / 2 / static_cast<uint64_t>(channels_));
      // The header's last four bytes are the data chunk's size; the real one is in ds64.
      wav::PutLe32(header + headerBytes - 4, kUnknownSize);
    }
  }
  // Flushing hands the bytes to the system, so they outlive a killed process.
  return SeekFile(file_, 0) && std::fwrite(header, 1, headerBytes, file_) == headerBytes &&
         SeekFile(file_, headerBytes + dataBytes_) && std::fflush(file_) == 0;
}

} // namespace iomhost
