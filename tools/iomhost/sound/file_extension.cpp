#include "sound/file_extension.h"

namespace iomhost {

std::string FileExtension(const std::string& path) {
  const size_t name = path.find_last_of("/\\");
  const size_t start = name == std::string::npos ? 0 : name + 1;
  const size_t dot = path.rfind('.');
  // A name that only starts with a dot (".take") has no extension.
  if (dot == std::string::npos || dot <= start) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

} // namespace iomhost
