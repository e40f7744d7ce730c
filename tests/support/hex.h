// Bytes as lower-case hex text, the form digests are written in.
#ifndef TESTS_SUPPORT_HEX_H
#define TESTS_SUPPORT_HEX_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

std::string Hex(const uint8_t* bytes, size_t size);

} // namespace test_support

#endif
