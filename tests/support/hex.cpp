/*
 * Writes each byte as two digits with a leading zero: 0x0A becomes "0a".
 */
#include "hex.h"

#include <cstdio>

namespace test_support {

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

} // namespace test_support
