// Incremental SHA-1 (FIPS 180-1), the module's own, used for device
// identifiers. Final wipes everything but the digest, so that no trace of the
// message stays in the context.
//
// Threads: one context belongs to one thread at a time; nothing is shared.
#ifndef DEVICES_SHA1_H
#define DEVICES_SHA1_H

#include <cstdint>

class CSha1Context {
public:
  static constexpr uint32_t kDigestSize = 20;

  CSha1Context();
  virtual ~CSha1Context(); // resets; `digest` stays

  void Reset();
  void Update(const void* data, uint32_t length);
  // Pads and stores the result in `digest`, then wipes the rest. Reset before
  // absorbing a new message.
  void Final();

  uint32_t state[5];
  uint32_t bitCount[2]; // bits absorbed, low word first
  uint8_t buffer[64];   // bytes not yet compressed
  uint8_t digest[kDigestSize];
  uint32_t workBlock[16]; // the block being compressed; the caller's bytes stay untouched

private:
  void Transform(const uint8_t block[64]);
};

#endif
