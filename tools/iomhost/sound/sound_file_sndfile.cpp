#include "sound/sound_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sndfile.h>

#include "sound/file_extension.h"
#include "sound/mono_sample.h"
#include "sound/wav_file_writer.h"
#include "sound/wav_truncation.h"
#include "system/file_system.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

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

// More frames than any real file holds (a year at 384 kHz is 1.2e13): what
// libsndfile reports for a length that the file does not tell.
constexpr sf_count_t kUnknownFrames = static_cast<sf_count_t>(1) << 46;

// Opens for reading, or says why not: a file that is missing or unreadable
// is told apart from one that is there but holds no audio libsndfile knows.
SNDFILE* OpenForReading(const std::string& path, SF_INFO* info, std::string* reason) {
  std::FILE* probe = OpenFile(path, "rb");
  if (probe == nullptr) {
    *reason = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
    return nullptr;
  }
  std::fclose(probe);
  *info = SF_INFO{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, info);
  if (file == nullptr) {
    *reason =
        Quoted(path) + " is not an audio file that can be decoded (" + sf_strerror(nullptr) + ")";
    return nullptr;
  }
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

bool IsWav(const SF_INFO& info) {
  const int major = info.format & SF_FORMAT_TYPEMASK;
  return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
}

// The names users give a format besides libsndfile's own extension.
struct Alias {
  const char* name;
  const char* extension;
  int subtype; // 0: the first that libsndfile takes for 16-bit mono
};
const Alias kAliases[] = {{"ogg", "oga", SF_FORMAT_VORBIS},
                          {"mp3", "m1a", SF_FORMAT_MPEG_LAYER_III},
                          {"aif", "aiff", 0},
                          {"snd", "au", 0}};

// Encodings tried in turn for a major format: 16-bit PCM where it has it.
const int kSubtypes[] = {SF_FORMAT_PCM_16, SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III,
                         SF_FORMAT_DPCM_16};

bool Takes(int format) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = format;
  return sf_format_check(&info) != 0;
}

// libsndfile's major formats that write 16-bit mono at 44,100 Hz, by
// extension, the first of each extension; RAW is left out, since nothing
// would tell a reader its rate or width.
struct Writable {
  std::string extension;
  int format;
};
std::vector<Writable> WritableFormats() {
  std::vector<Writable> formats;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO major{};
    major.format = i;
    if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major) != 0 ||
        major.extension == nullptr || major.format == SF_FORMAT_RAW)
      continue;
    bool seen = false;
    for (const Writable& known : formats) seen = seen || known.extension == major.extension;
    if (seen) continue;
    for (int subtype : kSubtypes) {
      if (!Takes(major.format | subtype)) continue;
      formats.push_back({major.extension, major.format | subtype});
      break;
    }
  }
  for (const Alias& alias : kAliases) {
    for (const Writable& known : formats) {
      if (known.extension != alias.extension) continue;
      const int format =
          alias.subtype == 0 ? known.format : (known.format & SF_FORMAT_TYPEMASK) | alias.subtype;
      if (Takes(format)) formats.push_back({alias.name, format});
      break;
    }
  }
  return formats;
}

// The format for a name; 0 for a WAV of our own, -1 for none.
int FormatFor(const std::string& path) {
  const std::string extension = FileExtension(path);
  if (extension.empty() || extension == "wav") return 0;
  for (const Writable& format : WritableFormats())
    if (format.extension == extension) return format.format;
  return -1;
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
  bool decodable = sf_error(file) == SF_ERR_NO_ERROR && (read > 0 || sfInfo.frames == 0);
  // A stream's writer could not tell the length (FLAC from a pipe says
  // none): count the frames instead.
  if (decodable && sfInfo.frames >= kUnknownFrames) {
    info->frames = read;
    for (sf_count_t more; (more = sf_readf_float(file, frames.data(), 256)) > 0;)
      info->frames += more;
    decodable = sf_error(file) == SF_ERR_NO_ERROR;
  }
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
  samples->clear();
  for (;;) {
    sf_count_t read = sf_readf_float(file, frames.data(), 4096);
    if (read <= 0) break;
    for (sf_count_t frame = 0; frame < read; ++frame)
      samples->push_back(MonoSample(&frames[static_cast<size_t>(frame * channels)], channels));
  }
  bool ok = sf_error(file) == SF_ERR_NO_ERROR;
  if (!ok) *reason = Quoted(path) + " cannot be decoded (" + sf_strerror(file) + ")";
  sf_close(file);
  return ok;
}

bool WritableName(const std::string& path, std::string* supported) {
  supported->clear();
  for (const Writable& format : WritableFormats())
    *supported += (supported->empty() ? "" : ", ") + format.extension;
  return FormatFor(path) >= 0;
}

struct SoundFileWriter::State {
  WavFileWriter wav{WavGrowth::kTurnsRf64};
  bool isWav = false;
  SNDFILE* file = nullptr;
};

SoundFileWriter::SoundFileWriter() : state_(new State) {}

SoundFileWriter::~SoundFileWriter() {
  std::string ignored;
  Close(&ignored);
}

bool SoundFileWriter::Create(const std::string& path, int rate, int channels, std::string* reason) {
  const int format = FormatFor(path);
  state_->isWav = format == 0;
  if (state_->isWav) {
    if (state_->wav.Create(path, rate, channels)) return true;
    *reason = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  state_->file = format > 0 ? sf_open(path.c_str(), SFM_WRITE, &info) : nullptr;
  if (state_->file == nullptr) {
    *reason = "cannot write " + Quoted(path) + ": " + sf_strerror(nullptr);
    return false;
  }
  return true;
}

uint64_t SoundFileWriter::SampleLimit() const { return 0; }

bool SoundFileWriter::Write(const int16_t* samples, size_t count) {
  if (state_->isWav) return state_->wav.Write(samples, count);
  if (state_->file == nullptr) return false;
  return sf_write_short(state_->file, samples, static_cast<sf_count_t>(count)) ==
         static_cast<sf_count_t>(count);
}

bool SoundFileWriter::Close(std::string* reason) {
  if (state_->isWav) {
    state_->isWav = false;
    if (state_->wav.Close()) return true;
    *reason = std::strerror(errno);
    return false;
  }
  if (state_->file == nullptr) return true;
  int result = sf_close(state_->file);
  state_->file = nullptr;
  if (result != 0) *reason = sf_error_number(result);
  return result == 0;
}

} // namespace iomhost
