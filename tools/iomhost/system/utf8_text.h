// UTF-8 checked byte by byte. Pure functions: any thread.
#ifndef IOMHOST_SYSTEM_UTF8_TEXT_H
#define IOMHOST_SYSTEM_UTF8_TEXT_H

#include <cstdint>
#include <string>

namespace iomhost {

// Valid UTF-8 sequences as they are; every other byte as the Latin-1
// character of its value (0xE9 becomes "é"). Always valid UTF-8.
std::string Utf8OrLatin1(const std::string& bytes);

// The length of the valid UTF-8 sequence at `text[at]` (1 to 4) and its code
// point; 0 when no valid sequence starts there (overlong forms, surrogates
// and code points past U+10FFFF are not valid).
size_t Utf8Sequence(const std::string& text, size_t at, uint32_t* codePoint);

} // namespace iomhost

#endif
