// The Linux reader: every format the installed libsndfile decodes.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#include "audio_source.h"

namespace decoder_library {
namespace {

// libsndfile keeps the error of a failed open in a global, and its codecs may
// set up shared state on first use: opens go one at a time.
std::mutex& OpenLock() {
  static std::mutex* lock = new std::mutex; // never destroyed: opens may run during exit
  return *lock;
}

// A decoder over the whole of the open file `descriptor`, from its start.
SNDFILE* OpenDecoder(int descriptor, SF_INFO* info) {
  if (lseek(descriptor, 0, SEEK_SET) != 0) return nullptr;
  *info = SF_INFO{};
  std::lock_guard<std::mutex> hold(OpenLock());
  return sf_open_fd(descriptor, SFM_READ, info, SF_FALSE);
}

class SndfileSource final : public AudioSource {
public:
  SndfileSource(int descriptor, SNDFILE* file, const SF_INFO& info)
      : descriptor_(descriptor), file_(file), info_(info) {}
  ~SndfileSource() override {
    if (file_ != nullptr) sf_close(file_);
    close(descriptor_);
  }
  SndfileSource(const SndfileSource&) = delete;
  SndfileSource& operator=(const SndfileSource&) = delete;

  uint32_t Rate() const override { return static_cast<uint32_t>(info_.samplerate); }
  uint32_t Channels() const override { return static_cast<uint32_t>(info_.channels); }

  size_t Read(float* samples, size_t frames) override {
    if (file_ == nullptr) return 0;
    const sf_count_t got = sf_readf_float(file_, samples, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

  // libsndfile's own seek does not restart every codec exactly (MPEG audio
  // decodes slightly different samples after a seek to 0), so every seek
  // starts a fresh decoder on the same open file: a rewind gives the very
  // samples of the first pass. Not real-time: it opens a decoder.
  bool Seek(uint64_t frame) override {
    if (file_ != nullptr) sf_close(file_);
    SF_INFO info;
    file_ = OpenDecoder(descriptor_, &info);
    if (file_ != nullptr &&
        (info.channels != info_.channels || info.samplerate != info_.samplerate)) {
      sf_close(file_);
      file_ = nullptr;
    }
    if (file_ == nullptr || frame > static_cast<uint64_t>(INT64_MAX)) return false;
    const sf_count_t target = static_cast<sf_count_t>(frame);
    return target == 0 || sf_seek(file_, target, SEEK_SET) == target;
  }

private:
  const int descriptor_;
  SNDFILE* file_; // null once a fresh decoder could not be had: no more data
  const SF_INFO info_;
};

} // namespace

// Only a regular file can be rewound and read to its end. The open does not
// wait (a FIFO with no writer would block a plain open for ever), and
// anything else (a FIFO, a character device, a socket) is refused before a
// byte is read.
std::unique_ptr<AudioSource> OpenAudioSource(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  struct stat status;
  const int flags = fcntl(descriptor, F_GETFL);
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
      fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(descriptor);
    return nullptr;
  }
  SF_INFO info;
  SNDFILE* file = OpenDecoder(descriptor, &info);
  if (file == nullptr) {
    close(descriptor);
    return nullptr;
  }
  return std::make_unique<SndfileSource>(descriptor, file, info);
}

const char* AudioSourceReaderName() { return "libsndfile"; }

} // namespace decoder_library
