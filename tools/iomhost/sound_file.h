// Sound files as iomhost sees them: checked before the module is asked to
// play one, read back for the loopback comparison, and written as captured
// samples arrive. libsndfile on Linux; on Windows a WAV reader and writer of
// our own, since the tool carries no other library there.
#ifndef IOMHOST_SOUND_FILE_H
#define IOMHOST_SOUND_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iomhost {

struct SoundFileInfo {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  std::string format; // "WAV, signed 16-bit PCM"
};

// Main thread. False, with the reason in plain words, when the file cannot
// be opened or decoded.
bool InspectSoundFile(const std::string& path, SoundFileInfo* info, std::string* reason);
// Main thread. The whole file as 16-bit mono, the channels of a frame
// averaged.
bool ReadMonoSamples(const std::string& path, SoundFileInfo* info, std::vector<int16_t>* samples,
                     std::string* reason);

// A 16-bit mono PCM WAV file, written as samples arrive. Its header is kept
// up to date after every write, so the file on disk is complete at any time.
class WavWriter {
public:
  WavWriter();
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Main thread. Creates or truncates the file.
  bool Create(const std::string& path, int rate, std::string* reason);
  // One thread at a time: the capture worker while the stream runs.
  bool Write(const int16_t* samples, size_t count);
  // Main thread, once no thread writes any more.
  bool Close(std::string* reason);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace iomhost

#endif
