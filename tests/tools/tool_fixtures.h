// What the tool tests share: files that go when the test ends, signals to
// play, and what a reader believes of a WAV file's header.
#ifndef TESTS_TOOLS_TOOL_FIXTURES_H
#define TESTS_TOOLS_TOOL_FIXTURES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tool_runner.h"

namespace tool_test {

// Exit code and both streams, for a failure message.
std::string Describe(const ToolRun& run);
bool Holds(const std::string& text, const std::string& part);

// A file for one test (UTF-8 path), removed when the test ends.
class TempFile {
public:
  explicit TempFile(const std::string& stem);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// A signal with no two stretches alike, for loopback to find; at 44,100 Hz.
std::vector<int16_t> Chirp(size_t count);

// A WAV file's RIFF size and data chunk size, and where its data starts:
// what a reader believes of the file.
struct WavSizes {
  uint32_t riff = 0;
  uint32_t data = 0;
  size_t dataOffset = 0;
};
bool ReadWavSizes(const std::string& bytes, WavSizes* sizes);

// The header of the WAV file at `path` tells its very length on disk: a
// reader gets every one of `samples` 16-bit samples and nothing past them.
void ExpectHeaderTellsTheFile(const std::string& path, size_t samples);

// `bytes` as the whole file at the UTF-8 `path`.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace tool_test

#endif
