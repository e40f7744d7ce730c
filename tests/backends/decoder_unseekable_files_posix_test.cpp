// Our decoder library given what it cannot rewind: a FIFO (with no writer,
// and with one that holds a good WAV in it), a character device, a socket.
// BASS_StreamCreateFile refuses each at once, without waiting for a writer
// and without reading a byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "decoder/decoder_control.h"
#include "decoder_contract.h"
#include "wav_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "At once" with room for a loaded machine; a blocked open takes for ever.
constexpr auto kBound = std::chrono::seconds(10);

// A 16-bit mono WAV at 8 kHz, good in every byte.
Bytes GoodWav() {
  Bytes samples;
  for (int i = 0; i < 64; ++i) test_support::Put16(samples, static_cast<uint32_t>(i * 300));
  return test_support::WavBytes(1, 1, 8000, 16, samples);
}

class DecoderUnseekableFilesTest : public ::testing::Test {
protected:
  void SetUp() override { decoder_reset(); }
  void TearDown() override {
    for (int descriptor : descriptors_) close(descriptor);
    for (const std::string& path : paths_) std::remove(path.c_str());
    decoder_reset();
  }
  std::string Path(const std::string& stem) {
    paths_.push_back(test_support::TempPath(stem));
    std::remove(paths_.back().c_str());
    return paths_.back();
  }
  int Keep(int descriptor) {
    if (descriptor >= 0) descriptors_.push_back(descriptor);
    return descriptor;
  }

  // The stream BASS_StreamCreateFile gives for `path`, within kBound. An open
  // still waiting then is let go by a writer that opens and closes the FIFO,
  // so the test ends either way.
  DECODER_HANDLE OpenWithin(const std::string& path, bool* prompt) {
    std::future<DECODER_HANDLE> opening = std::async(std::launch::async, [&path] {
      return BASS_StreamCreateFile(0, path.c_str(), 0, 0, DECODER_STREAM_FLAGS);
    });
    *prompt = opening.wait_for(kBound) == std::future_status::ready;
    if (!*prompt) {
      const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
    return opening.get();
  }

private:
  std::vector<std::string> paths_;
  std::vector<int> descriptors_;
};

TEST_F(DecoderUnseekableFilesTest, RefusesWhatItCannotRewindAtOnceWithoutReadingIt) {
  const Bytes wav = GoodWav();
  int held = -1; // reads back what the written FIFO holds
  struct Case {
    const char* name;
    std::function<std::string()> make; // the path to open; "" when it could not be made
    bool readBack;
  };
  std::vector<Case> cases;
  cases.push_back({"a FIFO with no writer",
                   [&] {
                     const std::string path = Path("decoder_fifo_alone");
                     return mkfifo(path.c_str(), 0600) == 0 ? path : "";
                   },
                   false});
  cases.push_back({"a FIFO whose writer holds a good WAV",
                   [&] {
                     const std::string path = Path("decoder_fifo_written");
                     if (mkfifo(path.c_str(), 0600) != 0) return std::string();
                     // Read and write: the open needs no reader, and the test reads back.
                     held = Keep(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
                     if (held < 0 ||
                         write(held, wav.data(), wav.size()) != static_cast<ssize_t>(wav.size()))
                       return std::string();
                     return path;
                   },
                   true});
  cases.push_back({"a character device", [] { return std::string("/dev/zero"); }, false});
  cases.push_back(
      {"a socket",
       [&] {
         const std::string path = Path("decoder_socket");
         sockaddr_un address = {};
         address.sun_family = AF_UNIX;
         if (path.size() >= sizeof address.sun_path) return std::string();
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         const int server = Keep(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         if (server < 0 ||
             bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             listen(server, 1) != 0)
           return std::string();
         return path;
       },
       false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    ASSERT_FALSE(path.empty()) << std::strerror(errno);
    bool prompt = false;
    EXPECT_EQ(OpenWithin(path, &prompt), 0u);
    EXPECT_TRUE(prompt) << "the open waited";
    EXPECT_EQ(decoder_open_streams(), 0);
    if (c.readBack) {
      Bytes back(wav.size() + 1);
      EXPECT_EQ(read(held, back.data(), back.size()), static_cast<ssize_t>(wav.size()))
          << "every byte is still in the FIFO";
      back.resize(wav.size());
      EXPECT_EQ(back, wav);
    }
  }
  // A good WAV as a regular file still opens.
  const std::string file = Path("decoder_regular.wav");
  ASSERT_TRUE(test_support::WriteBytes(file, wav));
  const DECODER_HANDLE stream = BASS_StreamCreateFile(0, file.c_str(), 0, 0, DECODER_STREAM_FLAGS);
  EXPECT_NE(stream, 0u);
  EXPECT_EQ(BASS_StreamFree(stream), 1);
}

} // namespace
