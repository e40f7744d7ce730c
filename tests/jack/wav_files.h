// The 16-bit mono 44,100 Hz WAV files that iomhost plays and records in the
// JACK tests.
#ifndef TESTS_JACK_WAV_FILES_H
#define TESTS_JACK_WAV_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace jack_test {

// False when the file cannot be written.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples);
// Empty when it is not such a file, or its header does not match its data.
std::vector<int16_t> ReadWav(const std::string& path);
// Each channel of a 16-bit 44,100 Hz WAV file of `channels` channels; empty
// when it is not such a file.
std::vector<std::vector<int16_t>> ReadWavChannels(const std::string& path, int channels);

} // namespace jack_test

#endif
