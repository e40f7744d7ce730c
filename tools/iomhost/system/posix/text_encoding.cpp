/*
 * Converts device text by passing its bytes to Utf8OrLatin1.
 */
#include "system/text_encoding.h"

#include "system/utf8_text.h"

namespace iomhost {

std::string DeviceTextToUtf8(const std::string& bytes) { return Utf8OrLatin1(bytes); }

} // namespace iomhost
