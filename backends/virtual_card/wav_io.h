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

// The samples of a 16-bit mono PCM WAV, plain or extensible. False when the
// file cannot be read, is refused by the WAV parse, or holds another format;
// a data chunk that claims more bytes than the file holds yields what is there.
bool ReadMonoWav16(const std::string& path, std::vector<int16_t>* samples, uint32_t* rate);

// Writes `length` bytes of 16-bit little-endian samples as a mono WAV.
bool WriteMonoWav16(const std::string& path, const uint8_t* bytes, size_t length, uint32_t rate);

} // namespace vcard

#endif
