#include "system/win32/missing_library.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "system/file_system.h"
#include "system/win32/wide_text.h"
#include "wav/little_endian.h"

namespace iomhost {

namespace {

// Libraries below ours: a missing one of ours is the likely fault, and a
// walk into the system's own libraries would only take time.
constexpr int kMaxDepth = 3;

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = OpenFile(path, "rb");
  if (file == nullptr) return bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
    bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

// The names in the import table of a PE32 file; empty when it is not one.
std::vector<std::string> ImportedNames(const std::vector<uint8_t>& pe) {
  std::vector<std::string> names;
  auto in = [&pe](uint64_t at, uint64_t count) { return at + count <= pe.size(); };
  if (!in(0x3C, 4)) return names;
  const uint32_t header = wav::Le32(&pe[0x3C]);
  if (!in(header, 24) || wav::Le32(&pe[header]) != 0x00004550) return names;
  const uint16_t sections = wav::Le16(&pe[header + 6]);
  const uint16_t optionalBytes = wav::Le16(&pe[header + 20]);
  const uint32_t optional = header + 24;
  // PE32 (0x10b): the import directory is the second data directory.
  if (!in(optional, 112) || wav::Le16(&pe[optional]) != 0x10b) return names;
  const uint32_t importRva = wav::Le32(&pe[optional + 104]);
  const uint32_t table = optional + optionalBytes;
  auto offsetOf = [&](uint32_t rva, uint64_t* offset) {
    for (uint16_t i = 0; i < sections; ++i) {
      const uint64_t at = table + 40ull * i;
      if (!in(at, 40)) return false;
      const uint32_t address = wav::Le32(&pe[at + 12]);
      const uint32_t size = wav::Le32(&pe[at + 16]);
      if (rva >= address && rva - address < size) {
        *offset = wav::Le32(&pe[at + 20]) + static_cast<uint64_t>(rva - address);
        return true;
      }
    }
    return false;
  };
  uint64_t descriptor = 0;
  if (importRva == 0 || !offsetOf(importRva, &descriptor)) return names;
  for (; in(descriptor, 20); descriptor += 20) {
    const uint32_t nameRva = wav::Le32(&pe[descriptor + 12]);
    if (nameRva == 0) break;
    uint64_t name = 0;
    if (!offsetOf(nameRva, &name)) break;
    std::string text;
    while (name < pe.size() && pe[name] != 0 && text.size() < 260)
      text += static_cast<char>(pe[name++]);
    names.push_back(text);
  }
  return names;
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Where Windows would find `name` for a module in `folder`: that folder,
// else the search path (the system folders, PATH). Empty when nowhere.
std::string Find(const std::string& name, const std::string& folder) {
  if (IsRegularFile(folder + name)) return folder + name;
  wchar_t found[MAX_PATH];
  const DWORD length =
      SearchPathW(nullptr, WideFromUtf8(name).c_str(), nullptr, MAX_PATH, found, nullptr);
  return length == 0 || length >= MAX_PATH ? std::string() : Utf8FromWide(found);
}

bool InSystemFolder(const std::string& path) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  const std::string folder = Utf8FromWide(system) + "\\";
  return CompareStringOrdinal(WideFromUtf8(path.substr(0, folder.size())).c_str(), -1,
                              WideFromUtf8(folder).c_str(), -1, TRUE) == CSTR_EQUAL;
}

void Walk(const std::string& path, int depth, std::vector<std::string>* missing) {
  if (depth > kMaxDepth) return;
  const std::string folder = Folder(path);
  for (const std::string& name : ImportedNames(ReadWhole(path))) {
    // API sets resolve inside the loader, not as files.
    if (name.compare(0, 7, "api-ms-") == 0 || name.compare(0, 7, "ext-ms-") == 0) continue;
    const std::string found = Find(name, folder);
    if (found.empty()) {
      bool known = false;
      for (const std::string& seen : *missing) known = known || seen == name;
      if (!known) missing->push_back(name);
    } else if (!InSystemFolder(found)) {
      Walk(found, depth + 1, missing);
    }
  }
}

} // namespace

std::vector<std::string> MissingLibraries(const std::string& path) {
  std::vector<std::string> missing;
  Walk(FullPath(path), 0, &missing);
  return missing;
}

} // namespace iomhost
