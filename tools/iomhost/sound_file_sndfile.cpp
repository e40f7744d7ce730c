/*
 * Reads and writes sound files through libsndfile. InspectSoundFile and ReadMonoSamples share
 * OpenForReading and Describe; the first decodes a small sample of the file as a test, the second
 * decodes it to the end and mixes each frame down to mono. Both own the handle they get and close
 * it after taking any error text from it. SoundFileWriter keeps its handle in State, where null
 * means that no file is open.
 */
#include "sound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sndfile.h>

#include "file_system.h"
#include "mono_sample.h"
#include "report.h"
#include "wav_truncation.h"

namespace iomhost {

namespace {

// libsndfile packs the container and the sample encoding into one number, so each part is masked
// out and looked up by itself. A part without a name is left out, and the comma appears only when
// both are there.
std::string FormatName(int format) {
  SF_FORMAT_INFO major{};
  major.format = format & SF_FORMAT_TYPEMASK;
  SF_FORMAT_INFO minor{};
  minor.format = format & SF_FORMAT_SUBMASK;
  std::string text;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name != nullptr)
    text = major.name;
  if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &minor, sizeof minor) == 0 && minor.name != nullptr)
    text += (text.empty() ? "" : ", ") + std::string(minor.name);
  return text;
}

// Opens for reading, or says why not: a file that is missing or unreadable
// is told apart from one that is there but holds no audio libsndfile knows.
SNDFILE* OpenForReading(const std::string& path, SF_INFO* info, std::string* reason) {
  // Opened once just to learn whether the file can be read at all, because errno then gives the
  // system's own reason.
  std::FILE* probe = OpenFile(path, "rb");
  if (probe == nullptr) {
    *reason = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  std::fclose(probe);
  *info = SF_INFO{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
  // With no handle to ask, a null argument makes sf_strerror report why the last open failed.
  if (file == nullptr) {
    *reason =
        Quoted(path) + " is not an audio file that can be decoded (" + sf_strerror(nullptr) + ")";
    return nullptr;
  }
  // The callers size their buffers by the channel count, so it has to be at least 1. The handle is
  // closed here because the caller receives only null.
  if (info->channels < 1 || info->samplerate < 1) {
    sf_close(file);
    *reason = Quoted(path) + " has no usable channels or sample rate";
    return nullptr;
  }
  return file;
}

void Describe(const SF_INFO& from, SoundFileInfo* info) {
  info->rate = from.samplerate;
  info->channels = from.channels;
  info->frames = from.frames;
  info->format = FormatName(from.format);
}

// The truncation check reads a WAV header, so it is asked only about these containers.
bool IsWav(const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// Ignores ASCII case in `text` only, whatever the locale; `end` must already be lower case.
// "TAKE.FLAC" ends with ".flac".
bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char c = text[text.size() - end.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != end[i]) return false;
  }
  return true;
}

} // namespace

bool InspectSoundFile(const std::string& path, SoundFileInfo* info, std::string* reason) {
  SF_INFO sfInfo;
  SNDFILE* file = OpenForReading(path, &sfInfo, reason);
  if (file == nullptr) return false;
  Describe(sfInfo, info);
  if (IsWav(sfInfo)) info->truncated = WavTruncation(path);
  // A header alone proves little: decode the first frames too.
  std::vector<float> frames(static_cast<size_t>(256) * static_cast<size_t>(sfInfo.channels));
  sf_count_t read = sf_readf_float(file, frames.data(), 256);
  // Reading no frames is accepted only when the header itself announces none; otherwise the data
  // is unreadable.
  bool decodable = sf_error(file) == SF_ERR_NO_ERROR && (read > 0 || sfInfo.frames == 0);
  if (!decodable) *reason = Quoted(path) + " cannot be decoded (" + sf_strerror(file) + ")";
  sf_close(file);
  return decodable;
}

bool ReadMonoSamples(const std::string& path, SoundFileInfo* info, std::vector<int16_t>* samples,
                     std::string* reason) {
  SF_INFO sfInfo;
  SNDFILE* file = OpenForReading(path, &sfInfo, reason);
  if (file == nullptr) return false;
  Describe(sfInfo, info);
  if (IsWav(sfInfo)) info->truncated = WavTruncation(path);
  const int channels = sfInfo.channels;
  // Floats, as the module's decoder reads them: libsndfile scales integer
  // samples to full scale 1.0 and leaves float samples as they are.
  std::vector<float> frames(static_cast<size_t>(4096) * static_cast<size_t>(channels));
  // Untouched until the file has opened, so a refused file leaves the caller's old samples in
  // place.
  samples->clear();
  for (;;) {
    sf_count_t read = sf_readf_float(file, frames.data(), 4096);
    // Zero or less means the end or an error; sf_error after the loop tells them apart. After an
    // error, `samples` still holds what was decoded before it.
    if (read <= 0) break;
    // Samples are interleaved, so frame 3 of a stereo file starts at index 6.
    for (sf_count_t frame = 0; frame < read; ++frame)
      samples->push_back(MonoSample(&frames[static_cast<size_t>(frame * channels)], channels));
  }
  bool ok = sf_error(file) == SF_ERR_NO_ERROR;
  if (!ok) *reason = Quoted(path) + " cannot be decoded (" + sf_strerror(file) + ")";
  sf_close(file);
  return ok;
}

struct SoundFileWriter::State {
  SNDFILE* file = nullptr;
};

SoundFileWriter::SoundFileWriter() : state_(new State) {}

// Finishes a file that was never closed, with nobody left to hear of a failure. After an explicit
// Close the handle is null and this does nothing.
SoundFileWriter::~SoundFileWriter() {
  std::string ignored;
  Close(&ignored);
}

bool SoundFileWriter::Create(const std::string& path, int rate, std::string* reason) {
  // Only a .flac name selects FLAC; any other name gets a WAV-family file.
  const bool flac = EndsWith(path, ".flac");
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
  state_->file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (state_->file == nullptr) {
    *reason = "cannot write " + Quoted(path) + ": " + sf_strerror(nullptr);
    return false;
  }
  // Both settings are made before any sample is written, as the downgrade has to be requested
  // before the first audio data.
  if (!flac) {
    // A plain WAV while it fits in 4 GiB, RF64 beyond; the header is
    // rewritten after each write, so the file survives any kill.
    sf_command(state_->file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    sf_command(state_->file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
  }
  return true;
}

// 0 stands for no limit.
uint64_t SoundFileWriter::SampleLimit() const { return 0; }

bool SoundFileWriter::Write(const int16_t* samples, size_t count) {
  if (state_->file == nullptr) return false;
  // sf_write_short returns how many samples it took, so anything short of `count` is a failure.
  return sf_write_short(state_->file, samples, static_cast<sf_count_t>(count)) ==
         static_cast<sf_count_t>(count);
}

bool SoundFileWriter::Close(std::string* reason) {
  if (state_->file == nullptr) return true;
  // The handle is gone after sf_close whatever it returns, so the pointer is cleared in both cases
  // and the message comes from the returned error number.
  int result = sf_close(state_->file);
  state_->file = nullptr;
  if (result != 0) *reason = sf_error_number(result);
  return result == 0;
}

} // namespace iomhost
