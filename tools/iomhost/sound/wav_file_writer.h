// A 16-bit WAV file of one or more interleaved channels, written as samples arrive, its header
// rewritten after every write so that the file on disk is complete at any moment, even after a
// kill. The format is plain PCM (tag 1), which every reader takes. A plain WAV's 32-bit size fields
// end it at 4 GiB: the Windows build stops there; the Linux one keeps a JUNK chunk the size of
// RF64's ds64 chunk in the header and turns the file RF64 in place when it grows past 4 GiB. The
// limit is a parameter so that its end can be reached without writing
// gigabytes.
#ifndef IOMHOST_SOUND_WAV_FILE_WRITER_H
#define IOMHOST_SOUND_WAV_FILE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace iomhost {

enum class WavGrowth { kEndsAtLimit, kTurnsRf64 };

class WavFileWriter {
public:
  // The most sample bytes whose sizes still fit the plain header's 32-bit
  // fields, with and without the room for RF64.
  static const uint32_t kMaxDataBytes;
  static const uint32_t kMaxPlainDataBytes;

  // `plainDataBytes` is rounded down to whole samples and to what the
  // header's fields hold: the end of the file (kEndsAtLimit), or where it
  // turns RF64 (kTurnsRf64).
  explicit WavFileWriter(WavGrowth growth = WavGrowth::kEndsAtLimit,
                         uint32_t plainDataBytes = 0xFFFFFFFFu);
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  // Main thread. Creates or truncates the file (UTF-8 path); false with
  // errno set when it cannot be written.
  bool Create(const std::string& path, int rate, int channels = 1);
  // Any thread. The most samples the file takes; 0 for no limit.
  uint64_t SampleLimit() const;
  // One thread at a time: whole frames, interleaved. False, with nothing
  // written, for samples past the limit, and once a write has failed.
  bool Write(const int16_t* samples, size_t count);
  // Main thread, once no thread writes any more.
  bool Close();

private:
  size_t HeaderBytes() const;
  bool WriteHeader();

  WavGrowth growth_;
  uint32_t plainDataBytes_;
  std::FILE* file_ = nullptr;
  int rate_ = 0;
  int channels_ = 1;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

} // namespace iomhost

#endif
