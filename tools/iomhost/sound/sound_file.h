// Sound files as iomhost sees them: checked before the module is asked to
// play one, read back for the loopback comparison, and written as captured
// samples arrive. libsndfile on Linux; on Windows our shared WAV library,
// since the tool carries no other library there.
#ifndef IOMHOST_SOUND_SOUND_FILE_H
#define IOMHOST_SOUND_SOUND_FILE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace iomhost {

struct SoundFileInfo {
  int rate = 0;
  int channels = 0;
  int64_t frames = 0;
  std::string format;    // "WAV, signed 16-bit PCM"
  std::string truncated; // empty, or how a WAV file falls short of its header
};

// What the module's decoder takes of a file: a rate outside these, or more
// channels, is a file it cannot decode.
constexpr int kDecodedRateMin = 1000;
constexpr int kDecodedRateMax = 768000;
constexpr int kDecodedChannelsMax = 1024;

// Main thread. False, with the reason in plain words, when the file cannot
// be opened or decoded. `path` is UTF-8.
bool InspectSoundFile(const std::string& path, SoundFileInfo* info, std::string* reason);
// Main thread. The whole file as 16-bit mono, each frame made one sample as
// the module's decoder makes it (mono_sample.h).
bool ReadMonoSamples(const std::string& path, SoundFileInfo* info, std::vector<int16_t>* samples,
                     std::string* reason);

// Main thread. Whether this build writes the format that the extension of
// `path` names; else false, with the extensions it writes ("wav, flac, ...").
// A name without an extension is a WAV.
bool WritableName(const std::string& path, std::string* supported);

// A 16-bit recording of one or more channels, written as samples arrive, in the format of the
// name's extension. A WAV file is plain PCM and its header is kept up to date
// after every write, so the file on disk is complete at any time. Linux: what
// libsndfile writes (FLAC, Ogg Vorbis, AIFF, ...: complete only once closed),
// and a WAV that turns RF64 past 4 GiB. Windows: WAV only, up to its 4 GiB.
class SoundFileWriter {
public:
  SoundFileWriter();
  ~SoundFileWriter();
  SoundFileWriter(const SoundFileWriter&) = delete;
  SoundFileWriter& operator=(const SoundFileWriter&) = delete;

  // Main thread. Creates or truncates the file, of a name WritableName
  // takes, for `channels` interleaved channels.
  bool Create(const std::string& path, int rate, int channels, std::string* reason);
  // Any thread. The most samples the file can hold; 0 for no limit.
  uint64_t SampleLimit() const;
  // One thread at a time: whole frames, interleaved.
  bool Write(const int16_t* samples, size_t count);
  // Main thread, once no thread writes any more.
  bool Close(std::string* reason);

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace iomhost

#endif
