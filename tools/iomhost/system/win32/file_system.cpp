#include "system/file_system.h"

#include <io.h>
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "system/quoted_text.h"
#include "system/win32/wide_text.h"

namespace iomhost {

namespace {

// `wide` in the ANSI code page; false when a character has no place in it.
bool AnsiFromWide(const std::wstring& wide, std::string* ansi) {
  if (wide.empty()) {
    ansi->clear();
    return true;
  }
  const int length = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int needed = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr,
                                         0, nullptr, &lossy);
  if (needed <= 0 || lossy) return false;
  ansi->assign(static_cast<size_t>(needed), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, &(*ansi)[0], needed,
                      nullptr, &lossy);
  return !lossy;
}

} // namespace

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(WideFromUtf8(path).c_str(), WideFromUtf8(mode).c_str());
}

bool SeekFile(std::FILE* file, uint64_t offset) {
  return offset <= static_cast<uint64_t>(INT64_MAX) &&
         _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

int64_t FileSize(std::FILE* file) {
  LARGE_INTEGER size{};
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
  return static_cast<int64_t>(size.QuadPart);
}

bool RemoveFile(const std::string& path) { return DeleteFileW(WideFromUtf8(path).c_str()) != 0; }

bool IsRegularFile(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

PathKind KindOfPath(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kDirectory : PathKind::kRegular;
}

std::string FullPath(const std::string& path) {
  std::vector<wchar_t> full(32768);
  DWORD length = GetFullPathNameW(WideFromUtf8(path).c_str(), static_cast<DWORD>(full.size()),
                                  full.data(), nullptr);
  if (length == 0 || length >= full.size()) return path;
  return Utf8FromWide(std::wstring(full.data(), length));
}

std::string ExecutableFolder() {
  std::vector<wchar_t> self(32768);
  DWORD length = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  if (length == 0 || length >= self.size()) return "";
  std::string path = Utf8FromWide(std::wstring(self.data(), length));
  return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string EnvironmentVariable(const char* name) {
  const wchar_t* value = _wgetenv(WideFromUtf8(name).c_str());
  return value != nullptr ? Utf8FromWide(value) : "";
}

// Both the C runtime's copy, which the libraries' getenv reads, and the
// process's own.
void SetEnvironmentValue(const char* name, const std::string& value) {
  const std::wstring wideName = WideFromUtf8(name);
  const std::wstring wideValue = WideFromUtf8(value);
  _wputenv_s(wideName.c_str(), wideValue.c_str());
  SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str());
}

bool PathForModule(const std::string& path, std::string* modulePath, std::string* reason) {
  const std::wstring wide = WideFromUtf8(path);
  if (AnsiFromWide(wide, modulePath)) return true;
  std::vector<wchar_t> shortPath(32768);
  DWORD length =
      GetShortPathNameW(wide.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
  if (length != 0 && length < shortPath.size() &&
      AnsiFromWide(std::wstring(shortPath.data(), length), modulePath))
    return true;
  *reason =
      "the module takes 8-bit paths, and " + Quoted(path) +
      " has characters outside the ANSI code page (" + std::to_string(GetACP()) +
      ") with no short 8.3 name to stand for it on this volume; rename the file, or copy it to a "
      "path of characters in that code page";
  return false;
}

} // namespace iomhost
