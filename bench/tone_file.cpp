/*
 * Makes a benchmark's input, a mono 16-bit sine in a WAV file, and a temporary folder that lasts
 * as long as its object.
 */
#include "tone_file.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "wav/wav.h"

namespace bench {

bool WriteTone(const std::string& path, double seconds) {
  constexpr uint32_t kRate = 44100;
  const auto frames = static_cast<uint32_t>(seconds * kRate);
  std::vector<int16_t> samples(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    // 441 Hz at this rate repeats every 100 samples exactly.
    samples[i] = static_cast<int16_t>(12000.0 * std::sin(2.0 * M_PI * 441.0 * i / kRate));
  }
  uint8_t header[wav::kHeaderBytes];
  if (!wav::WriteHeader(wav::kTagPcm, 1, kRate, 16, frames * 2, header)) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(header, sizeof header, 1, file) == 1 &&
            std::fwrite(samples.data(), 2, samples.size(), file) == samples.size();
  // Closes even after a failed write, and counts an error from the last flush.
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "iom-bench-XXXXXX").string();
  // Replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Keeps remove_all from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

} // namespace bench
