#include "system/card_layout.h"

#include <cctype>

namespace iomhost {

namespace {

constexpr const char* kLibraryFile = "BASSASIO.dll";

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

} // namespace

// Unpacked: the virtual card in test-libraries/. Built: beside the module.
std::vector<std::string> CardCandidates(const std::string& card, const std::string& folder) {
  if (card != "virtual") return {};
  return {folder + "test-libraries\\" + kLibraryFile, folder + kLibraryFile};
}

// A loaded DLL serves an import of its base name only.
bool CardNameServes(const std::string& path, std::string* why) {
  const std::string base = path.substr(path.find_last_of("/\\") + 1);
  if (SameNameIgnoringCase(base, kLibraryFile)) return true;
  *why = "names \"" + base + "\", but the module imports its ASIO library as " + kLibraryFile +
         ": only a file of that name can serve it; copy or rename the library into a folder of "
         "its own";
  return false;
}

const char* CardImportName() { return "as BASSASIO.dll"; }

} // namespace iomhost
