// A 16-bit mono WAV file written as samples arrive, its header rewritten
// after every write so that the file on disk is complete at any moment, even
// after a kill. A plain WAV's 32-bit size fields end it at 4 GiB; the limit
// is a parameter so that its end can be reached without writing gigabytes.
#ifndef IOMHOST_WAV_FILE_WRITER_H
#define IOMHOST_WAV_FILE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace iomhost {

class WavFileWriter {
public:
  // The most sample bytes whose sizes still fit the header's 32-bit fields.
  static const uint32_t kMaxDataBytes;

  // `maxDataBytes` is rounded down to whole samples and to kMaxDataBytes.
  explicit WavFileWriter(uint32_t maxDataBytes = kMaxDataBytes);
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Main thread. Creates or truncates the file (UTF-8 path); false with
  // errno set when it cannot be written.
  bool Create(const std::string& path, int rate);
  // Any thread. The most samples the file takes.
  uint64_t SampleLimit() const { return maxDataBytes_ / 2; }
  // One thread at a time. False, with nothing written, for samples past the
  // limit, and once a write has failed.
  bool Write(const int16_t* samples, size_t count);
  // Main thread, once no thread writes any more.
  bool Close();

private:
  bool WriteHeader();

  uint32_t maxDataBytes_;
  std::FILE* file_ = nullptr;
  int rate_ = 0;
  uint32_t dataBytes_ = 0;
  bool failed_ = false;
};

} // namespace iomhost

#endif
