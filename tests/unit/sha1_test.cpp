// CSha1Context against FIPS 180-1 / NIST vectors and digests computed with
// Python's hashlib; any split over Update; the wipe after Final.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/sha1.h"
#include "hex.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::Hex;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Bytes 0, 1, 2 ... n-1.
Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i);
  return bytes;
}

// Feeds `message` in pieces of the given sizes (the last one repeats until the end).
std::string DigestInPieces(const Bytes& message, const std::vector<size_t>& pieces) {
  CSha1Context sha;
  size_t at = 0;
  for (size_t i = 0; at < message.size(); ++i) {
    size_t size = pieces[i < pieces.size() ? i : pieces.size() - 1];
    if (size > message.size() - at) size = message.size() - at;
    sha.Update(message.data() + at, static_cast<uint32_t>(size));
    at += size;
  }
  sha.Final();
  return Hex(sha.digest, sizeof sha.digest);
}

std::string Digest(const Bytes& message) { return DigestInPieces(message, {message.size() + 1}); }

struct Vector {
  const char* label;
  Bytes message;
  const char* expected;
};

// 55 bytes pad into one block, 56 to 64 need a second; 64 and 65 cross a
// block boundary inside Update.
const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> vectors = {
      {"empty", Bytes(), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"nist two blocks", Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"55 bytes", Counting(55), "8ae2d46729cfe68ff927af5eec9c7d1b66d65ac2"},
      {"56 bytes", Counting(56), "636e2ec698dac903498e648bd2f3af641d3c88cb"},
      {"63 bytes", Counting(63), "6d942da0c4392b123528f2905c713a3ce28364bd"},
      {"64 bytes", Counting(64), "c6138d514ffa2135bfce0ed0b8fac65669917ec7"},
      {"65 bytes", Counting(65), "69bd728ad6e13cd76ff19751fde427b00e395746"},
  };
  return vectors;
}

TEST(Sha1, MatchesReferenceDigests) {
  for (const Vector& v : Vectors()) {
    EXPECT_EQ(Digest(v.message), v.expected) << v.label;
  }
}

TEST(Sha1, MillionLetterA) {
  const Bytes message(1000000, 'a');
  const char* expected = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
  EXPECT_EQ(Digest(message), expected);
  EXPECT_EQ(DigestInPieces(message, {1000}), expected);
  EXPECT_EQ(DigestInPieces(message, {1, 63, 65, 127}), expected);
}

TEST(Sha1, AnySplitGivesTheSameDigest) {
  for (const Vector& v : Vectors()) {
    for (size_t cut = 0; cut <= v.message.size(); ++cut) {
      EXPECT_EQ(DigestInPieces(v.message, {cut, v.message.size()}), v.expected)
          << v.label << " cut at " << cut;
    }
    EXPECT_EQ(DigestInPieces(v.message, {1}), v.expected) << v.label << " byte by byte";
  }
  const Bytes long_message = Counting(1000);
  const std::string whole = Digest(long_message);
  for (size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 129u}) {
    EXPECT_EQ(DigestInPieces(long_message, {piece}), whole) << "pieces of " << piece;
  }
}

TEST(Sha1, BitCountCarriesIntoTheHighWord) {
  CSha1Context sha;
  sha.bitCount[0] = 0xFFFFFFF8u; // 63 bytes into a block
  const uint8_t byte = 0;
  sha.Update(&byte, 1);
  EXPECT_EQ(sha.bitCount[0], 0u);
  EXPECT_EQ(sha.bitCount[1], 1u);
}

// After Final only the digest carries anything of the message: buffer,
// bitCount and workBlock are zero and state is the compression of a zero
// block over a zero state (computed with a Python SHA-1 compression).
TEST(Sha1, FinalWipesAllButTheDigest) {
  const uint32_t wipedState[5] = {0x9e1547edu, 0x57ec91c2u, 0x30fa8bc8u, 0xc7785a54u, 0xa7efa5e3u};
  for (const Vector& v : Vectors()) {
    CSha1Context sha;
    sha.Update(v.message.data(), static_cast<uint32_t>(v.message.size()));
    sha.Final();
    EXPECT_EQ(Hex(sha.digest, sizeof sha.digest), v.expected) << v.label;
    EXPECT_EQ(Hex(sha.buffer, sizeof sha.buffer), std::string(128, '0')) << v.label;
    EXPECT_EQ(sha.bitCount[0], 0u) << v.label;
    EXPECT_EQ(sha.bitCount[1], 0u) << v.label;
    for (uint32_t word : sha.workBlock) EXPECT_EQ(word, 0u) << v.label;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(sha.state[i], wipedState[i]) << v.label << " word " << i;
  }
}

TEST(Sha1, ResetAfterFinalStartsANewMessage) {
  CSha1Context sha;
  sha.Update("abc", 3);
  sha.Final();
  sha.Reset();
  const Bytes message = Counting(65);
  sha.Update(message.data(), static_cast<uint32_t>(message.size()));
  sha.Final();
  EXPECT_EQ(Hex(sha.digest, sizeof sha.digest), "69bd728ad6e13cd76ff19751fde427b00e395746");
}

TEST(Sha1, CallerBytesAreNotModified) {
  Bytes message = Counting(200);
  const Bytes copy = message;
  CSha1Context sha;
  sha.Update(message.data(), static_cast<uint32_t>(message.size()));
  sha.Final();
  EXPECT_EQ(message, copy);
}

} // namespace
