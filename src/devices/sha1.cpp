#include "devices/sha1.h"

#include <cstring>

namespace {

uint32_t Rotl(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

uint32_t BigEndianWord(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

} // namespace

CSha1Context::CSha1Context() {
  std::memset(buffer, 0, sizeof buffer);
  std::memset(digest, 0, sizeof digest);
  std::memset(workBlock, 0, sizeof workBlock);
  Reset();
}

CSha1Context::~CSha1Context() { Reset(); }

// Any thread that owns the context.
void CSha1Context::Reset() {
  state[0] = 0x67452301u;
  state[1] = 0xEFCDAB89u;
  state[2] = 0x98BADCFEu;
  state[3] = 0x10325476u;
  state[4] = 0xC3D2E1F0u;
  bitCount[0] = 0;
  bitCount[1] = 0;
}

// Any thread that owns the context. The schedule runs in place over the
// sixteen words of workBlock, so a zero block leaves workBlock zero.
void CSha1Context::Transform(const uint8_t block[64]) {
  for (int i = 0; i < 16; ++i) {
    workBlock[i] = BigEndianWord(block + 4 * i);
  }
  uint32_t a = state[0];
  uint32_t b = state[1];
  uint32_t c = state[2];
  uint32_t d = state[3];
  uint32_t e = state[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t w;
    if (t < 16) {
      w = workBlock[t];
    } else {
      w = Rotl(workBlock[(t + 13) & 15] ^ workBlock[(t + 8) & 15] ^ workBlock[(t + 2) & 15] ^
                   workBlock[t & 15],
               1);
      workBlock[t & 15] = w;
    }
    uint32_t f;
    uint32_t k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    const uint32_t next = Rotl(a, 5) + f + e + k + w;
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

// Any thread that owns the context.
void CSha1Context::Update(const void* data, uint32_t length) {
  if (length == 0) {
    return;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t used = (bitCount[0] >> 3) & 63;
  const uint32_t low = bitCount[0] + (length << 3);
  if (low < bitCount[0]) {
    ++bitCount[1];
  }
  bitCount[0] = low;
  bitCount[1] += length >> 29;

  uint32_t taken = 0;
  if (used + length >= 64) {
    taken = 64 - used;
    std::memcpy(buffer + used, bytes, taken);
    Transform(buffer);
    // Whole blocks straight from the caller's bytes.
    for (; taken + 64 <= length; taken += 64) {
      Transform(bytes + taken);
    }
    used = 0;
  }
  std::memcpy(buffer + used, bytes + taken, length - taken);
}

// Any thread that owns the context.
void CSha1Context::Final() {
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) {
    const uint32_t word = bitCount[i < 4 ? 1 : 0];
    length[i] = static_cast<uint8_t>(word >> (24 - 8 * (i & 3)));
  }
  const uint8_t pad = 0x80;
  const uint8_t zero = 0;
  Update(&pad, 1);
  while ((bitCount[0] & 0x1F8) != 448) {
    Update(&zero, 1);
  }
  Update(length, 8);
  for (uint32_t i = 0; i < kDigestSize; ++i) {
    digest[i] = static_cast<uint8_t>(state[i >> 2] >> (24 - 8 * (i & 3)));
  }

  // One more compression over zeros overwrites workBlock with a value that no
  // longer depends on the message.
  std::memset(buffer, 0, sizeof buffer);
  std::memset(state, 0, sizeof state);
  std::memset(bitCount, 0, sizeof bitCount);
  Transform(buffer);
}
