// 16-bit mono PCM WAV files, read for input sources and written for output
// recordings, through the shared WAV library so that both builds and every
// reader of ours take the same files.
//
// Threads: any thread; no shared state.
#ifndef BACKENDS_VIRTUAL_CARD_WAV_IO_H
#define BACKENDS_VIRTUAL_CARD_WAV_IO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vcard {

enum class WavRead {
  kOk,
  kNotRegular, // a FIFO, a device or a folder: refused without waiting for a writer
  kUnreadable  // missing, unreadable, refused by the WAV parse, or another format
};

// The samples of a 16-bit mono PCM WAV, plain or extensible; a data chunk
// that claims more bytes than the file holds yields what is there.
WavRead ReadMonoWav16(const std::string& path, std::vector<int16_t>* samples, uint32_t* rate);

// Writes `length` bytes of 16-bit little-endian samples as a mono WAV.
bool WriteMonoWav16(const std::string& path, const uint8_t* bytes, size_t length, uint32_t rate);

} // namespace vcard

#endif
