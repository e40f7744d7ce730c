#include "sound/wav_truncation.h"

#include <cstdio>

#include "sound/file_byte_reader.h"
#include "wav/little_endian.h"
#include "wav/wav.h"

namespace iomhost {

namespace {

// What a writer that cannot seek back puts in the size field.
constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

std::string Seconds(uint64_t bytes, const wav::Format& format) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s",
                static_cast<double>(bytes / format.blockAlign) / static_cast<double>(format.rate));
  return text;
}

} // namespace

std::string WavTruncation(const std::string& path) {
  FileByteReader file(path);
  wav::Layout layout;
  if (!file.IsOpen() || wav::Parse(file, &layout) != wav::Status::kOk || layout.dataOffset < 4)
    return "";
  uint8_t field[4];
  if (file.ReadAt(layout.dataOffset - 4, field, sizeof field) != sizeof field) return "";
  const uint32_t declared = wav::Le32(field);
  // A last partial frame is dropped, not missing.
  if (declared == kUnknownSize ||
      declared / layout.format.blockAlign <= layout.dataBytes / layout.format.blockAlign)
    return "";
  return "its header announces " + Seconds(declared, layout.format) + ", the file holds " +
         Seconds(layout.dataBytes, layout.format);
}

} // namespace iomhost
