#include "system/standard_streams.h"

#include <windows.h>

#include "system/win32/wide_text.h"

namespace iomhost {

// The handles are written and read directly, past the runtime and its text
// mode, so no byte is changed.
void IgnoreClosedPipes() {}

StreamResult WriteStandardOutput(const uint8_t* bytes, size_t count) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  while (count > 0) {
    DWORD written = 0;
    DWORD chunk = count > 0x100000 ? 0x100000 : static_cast<DWORD>(count);
    if (!WriteFile(handle, bytes, chunk, &written, nullptr)) {
      DWORD error = GetLastError();
      return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ? StreamResult::kClosed
                                                                  : StreamResult::kFailed;
    }
    bytes += written;
    count -= written;
  }
  return StreamResult::kDone;
}

bool StandardOutputPosition(uint64_t* position) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || GetFileType(handle) != FILE_TYPE_DISK)
    return false;
  LARGE_INTEGER zero{};
  LARGE_INTEGER at{};
  if (!SetFilePointerEx(handle, zero, &at, FILE_CURRENT)) return false;
  *position = static_cast<uint64_t>(at.QuadPart);
  return true;
}

bool RewriteStandardOutput(uint64_t position, const uint8_t* bytes, size_t count) {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(position);
  LARGE_INTEGER end{};
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(handle, zero, &end, FILE_CURRENT) ||
      !SetFilePointerEx(handle, at, nullptr, FILE_BEGIN))
    return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count;
  return SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ok;
}

bool StandardOutputIsTerminal() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

bool ReadInputFrom(const std::string& path) {
  HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle != INVALID_HANDLE_VALUE && SetStdHandle(STD_INPUT_HANDLE, handle);
}

size_t ReadStandardInput(uint8_t* bytes, size_t count, bool* failed) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  DWORD chunk = count > 0x100000 ? 0x100000 : static_cast<DWORD>(count);
  *failed = false;
  if (!ReadFile(handle, bytes, chunk, &got, nullptr)) {
    // The writer closing its end of a pipe is the end of the input.
    *failed = GetLastError() != ERROR_BROKEN_PIPE;
    return 0;
  }
  return got;
}

} // namespace iomhost
