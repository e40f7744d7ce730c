// libFuzzer target: one input is one file. It goes through the calls the
// module makes: open, info, reads of varied lengths to the end, a rewind and
// the same reads again. Whatever the bytes, every call must return, stay in
// bounds, end the data, and the rewind must restart the same samples.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/decoder_control.h"
#include "decoder_contract.h"

namespace {

// Bounds the work per input: a few kilobytes may declare hours of audio.
constexpr size_t kMaxBytes = 1 << 21;
constexpr uint32_t kReadLengths[] = {4096, 1, 2, 333, 0, 512, 6};

std::string InputPath() {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/decoder_fuzz_" + std::to_string(getpid());
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// Every byte up to the end of the data (or kMaxBytes), checking what each call returns.
std::vector<uint8_t> Drain(DECODER_HANDLE stream) {
  std::vector<uint8_t> all;
  uint8_t buffer[4096];
  for (size_t call = 0; all.size() < kMaxBytes; ++call) {
    const uint32_t length = kReadLengths[call % (sizeof kReadLengths / sizeof kReadLengths[0])];
    const bool active = BASS_ChannelIsActive(stream) == DECODER_ACTIVE_PLAYING;
    const uint32_t got = BASS_ChannelGetData(stream, buffer, length);
    if (got == DECODER_DATA_ERROR) {
      if (active) std::abort(); // active promised data
      break;
    }
    if (got > length || got % 2 != 0 || (got == 0 && length >= 2) || !active) std::abort();
    all.insert(all.end(), buffer, buffer + got);
  }
  return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = InputPath();
  if (!WriteInput(path, data, size)) return 0;
  const DECODER_HANDLE stream = BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
  if (stream != 0) {
    unsigned char info[DECODER_CHANNEL_INFO_BYTES] = {};
    if (BASS_ChannelGetInfo(stream, info) != 1) std::abort();
    DECODER_STREAM_INFO record;
    std::memcpy(&record, info, sizeof record);
    if (record.rate < DECODER_RATE_MIN || record.rate > DECODER_RATE_MAX) std::abort();
    const std::vector<uint8_t> first = Drain(stream);
    if (BASS_ChannelSetPosition(stream, 0, DECODER_POSITION_BYTES) != 1) std::abort();
    const std::vector<uint8_t> again = Drain(stream);
    if (first != again) std::abort(); // a rewind must restart the same data
    if (BASS_StreamFree(stream) != 1) std::abort();
  }
  // Frees whatever the input left open, so that runs stay independent.
  decoder_reset();
  std::remove(path.c_str());
  return 0;
}
