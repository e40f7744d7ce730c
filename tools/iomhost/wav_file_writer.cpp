#include "wav_file_writer.h"

#include "file_system.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace iomhost {

const uint32_t WavFileWriter::kMaxDataBytes = (0xFFFFFFFFu - (wav::kHeaderBytes - 8)) & ~1u;

WavFileWriter::WavFileWriter(uint32_t maxDataBytes)
    : maxDataBytes_((maxDataBytes < kMaxDataBytes ? maxDataBytes : kMaxDataBytes) & ~1u) {}

WavFileWriter::~WavFileWriter() { Close(); }

bool WavFileWriter::Create(const std::string& path, int rate) {
  file_ = OpenFile(path, "wb");
  if (file_ == nullptr) return false;
  rate_ = rate;
  dataBytes_ = 0;
  failed_ = !WriteHeader();
  return !failed_;
}

bool WavFileWriter::Write(const int16_t* samples, size_t count) {
  if (file_ == nullptr || failed_ || count > (maxDataBytes_ - dataBytes_) / 2) return false;
  uint8_t bytes[2048];
  bool ok = true;
  for (size_t done = 0; ok && done < count;) {
    const size_t chunk = count - done < sizeof bytes / 2 ? count - done : sizeof bytes / 2;
    for (size_t i = 0; i < chunk; ++i)
      wav::PutLe16(&bytes[i * 2], static_cast<uint16_t>(samples[done + i]));
    ok = std::fwrite(bytes, 1, chunk * 2, file_) == chunk * 2;
    done += chunk;
  }
  if (ok) {
    dataBytes_ += static_cast<uint32_t>(count * 2);
    ok = WriteHeader();
  }
  failed_ = !ok;
  return ok;
}

bool WavFileWriter::Close() {
  if (file_ == nullptr) return true;
  bool ok = !failed_ && WriteHeader();
  // fclose comes first in the expression so that the file is released even after a failure.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

// The whole header again, then back to the end of the data.
bool WavFileWriter::WriteHeader() {
  uint8_t header[wav::kHeaderBytes];
  return wav::WriteHeader(wav::kTagPcm, 1, static_cast<uint32_t>(rate_), 16, dataBytes_, header) &&
         SeekFile(file_, 0) && std::fwrite(header, 1, sizeof header, file_) == sizeof header &&
         SeekFile(file_, wav::kHeaderBytes + static_cast<uint64_t>(dataBytes_)) &&
         std::fflush(file_) == 0;
}

} // namespace iomhost
