/*
 * Builds the 44-byte header in the caller's array, computing the derived sizes in 64 bits so that
 * overflow is caught before the first byte is written.
 */
#include <cstring>

#include "wav/little_endian.h"
#include "wav/wav.h"

namespace wav {

bool WriteHeader(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes,
                 uint8_t (&header)[kHeaderBytes]) {
  // Bits round up to whole bytes: 2 channels of 12 bits give 4.
  const uint64_t blockAlign = uint64_t{channels} * ((bits + 7u) / 8u);
  const uint64_t byteRate = rate * blockAlign;
  // Leaves out the first 8 bytes but counts the pad: 5 data bytes give 36 + 5 + 1 = 42.
  const uint64_t riffBytes = kHeaderBytes - 8 + uint64_t{dataBytes} + (dataBytes & 1);
  if (blockAlign > 0xFFFF || byteRate > 0xFFFFFFFF || riffBytes > 0xFFFFFFFF) return false;
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, static_cast<uint32_t>(riffBytes));
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, tag);
  PutLe16(header + 22, channels);
  PutLe32(header + 24, rate);
  PutLe32(header + 28, static_cast<uint32_t>(byteRate));
  PutLe16(header + 32, static_cast<uint32_t>(blockAlign));
  PutLe16(header + 34, bits);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, dataBytes);
  return true;
}

} // namespace wav
