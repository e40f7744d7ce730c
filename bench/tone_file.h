// The benchmarks' playback material: a 16-bit mono 44,100 Hz WAV of a tone.
#ifndef BENCH_TONE_FILE_H
#define BENCH_TONE_FILE_H

#include <string>

namespace bench {

// Writes `seconds` of a 441 Hz tone to `path`; false when it could not.
bool WriteTone(const std::string& path, double seconds);

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class ScratchFolder {
public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

} // namespace bench

#endif
