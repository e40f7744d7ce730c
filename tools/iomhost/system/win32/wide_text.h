// UTF-8, the text of iomhost, to and from UTF-16, the text of the Win32 API.
// Only the files in win32/ include it. Pure functions: any thread.
#ifndef IOMHOST_SYSTEM_WIN32_WIDE_TEXT_H
#define IOMHOST_SYSTEM_WIN32_WIDE_TEXT_H

#include <string>

namespace iomhost {

// Invalid UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
// Text in the code page `codePage` (CP_UTF8, CP_ACP); empty when it does
// not convert.
std::wstring WideFromCodePage(const std::string& text, unsigned codePage);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(const std::wstring& text);

} // namespace iomhost

#endif
