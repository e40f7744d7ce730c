// Small WAV files for fixtures, written and read through our shared WAV
// library, so the same code serves both builds.
#ifndef TESTS_SUPPORT_WAV_FILE_H
#define TESTS_SUPPORT_WAV_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// PCM integer (bits 8, 16, 24, 32) or IEEE float (bits 32, float = true).
// `samples` are interleaved, full scale = 1.0.
bool WriteWav(const std::string& path, int rate, int channels, int bits, bool isFloat,
              const std::vector<double>& samples);
// 16-bit PCM from raw samples, exactly.
bool WriteWav16(const std::string& path, int rate, int channels,
                const std::vector<int16_t>& samples);
// Reads a 16-bit PCM WAV, plain or extensible; false when the file is not
// one or the WAV parse refuses it.
bool ReadWav16(const std::string& path, int* rate, int* channels, std::vector<int16_t>* samples);

// Little-endian fields and four-character tags, as RIFF stores them.
void Put16(std::vector<uint8_t>& out, uint32_t v);
void Put32(std::vector<uint8_t>& out, uint32_t v);
void PutTag(std::vector<uint8_t>& out, const char* tag);

// A canonical WAV file in memory: RIFF header, a 16-byte fmt chunk, the data
// chunk (with its pad byte after odd data). The fields come in the fmt
// chunk's order; `formatTag` is 1 for PCM, 3 for float, or whatever a test
// wants a reader to refuse. Empty when the sizes do not fit a WAV header.
std::vector<uint8_t> WavBytes(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data);

// `bytes` as the whole file; false when it cannot be written.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A unique path in the system's temporary folder.
std::string TempPath(const std::string& stem);

} // namespace test_support

#endif
