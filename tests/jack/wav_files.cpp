/*
 * Writes 16-bit samples as a mono 44,100 Hz WAV file and reads such files back, split into one
 * vector per channel. A file whose header or data length does not fit comes back as an empty
 * result, not an error.
 */
#include "wav_files.h"

#include <cstdio>

#include "wav/file_reader.h"
#include "wav/wav.h"

namespace jack_test {

// A 16-bit mono 44,100 Hz WAV file, or false.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
  uint8_t header[wav::kHeaderBytes];
  const auto bytes = static_cast<uint32_t>(samples.size() * 2);
  if (!wav::WriteHeader(wav::kTagPcm, 1, 44100, 16, bytes, header)) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fwrite(header, 1, sizeof header, file);
  for (int16_t sample : samples) {
    // Low byte first, whatever the machine's own order: -2 is 0xFFFE and goes out as FE, FF.
    const uint8_t little[2] = {static_cast<uint8_t>(sample & 0xFF),
                               static_cast<uint8_t>((static_cast<uint16_t>(sample) >> 8) & 0xFF)};
    std::fwrite(little, 1, 2, file);
  }
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  return std::fclose(file) == 0;
}

std::vector<std::vector<int16_t>> ReadWavChannels(const std::string& path, int channels) {
  wav::FileReader reader(path);
  wav::Layout layout;
  if (!reader.IsOpen() || wav::Parse(reader, &layout) != wav::Status::kOk ||
      layout.format.encoding != wav::Encoding::kPcm16 || layout.format.channels != channels ||
      layout.format.rate != 44100) {
    return {};
  }
  std::vector<uint8_t> bytes(layout.dataBytes);
  if (reader.ReadAt(layout.dataOffset, bytes.data(), bytes.size()) != bytes.size()) return {};
  const size_t count = static_cast<size_t>(channels);
  std::vector<std::vector<int16_t>> lanes(count);
  // Channels are interleaved: with two of them, sample 3 is bytes 6 and 7 and goes to lane 1.
  for (size_t n = 0; n < bytes.size() / 2; ++n)
    lanes[n % count].push_back(static_cast<int16_t>(bytes[2 * n] | (bytes[2 * n + 1] << 8)));
  return lanes;
}

// The samples of a 16-bit mono 44,100 Hz WAV file; empty when it is not one.
std::vector<int16_t> ReadWav(const std::string& path) {
  std::vector<std::vector<int16_t>> lanes = ReadWavChannels(path, 1);
  // A valid file without samples still has one lane, itself empty.
  return lanes.empty() ? std::vector<int16_t>() : lanes.front();
}

} // namespace jack_test
