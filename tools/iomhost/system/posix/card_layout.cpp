#include "system/card_layout.h"

#include "system/file_system.h"

namespace iomhost {

namespace {

constexpr const char* kLibraryFile = "libbassasio.so";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Installed: the JACK card beside the module in lib/qo_asio/, the virtual
// card in its virtual-card/ folder. Built: the virtual card beside the
// module in bin/, the JACK card in jack/bin/ with its own copy of the module.
std::vector<std::string> CardCandidates(const std::string& card, const std::string& folder) {
  const std::string file = kLibraryFile;
  const bool inJackSet = EndsWith(folder, "/jack/bin/");
  const bool installed = IsRegularFile(folder + "virtual-card/" + file);
  if (card == "virtual") {
    if (installed) return {folder + "virtual-card/" + file};
    if (inJackSet) return {folder + "../../bin/" + file};
    return {folder + file};
  }
  if (card != "jack") return {};
  if (installed || inJackSet) return {folder + file};
  return {folder + "../jack/bin/" + file};
}

// The loader serves the module's import by SONAME, whatever the file is named.
bool CardNameServes(const std::string&, std::string*) { return true; }

const char* CardImportName() { return "by the SONAME libbassasio.so"; }

} // namespace iomhost
