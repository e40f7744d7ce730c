#include "card_choice.h"

#include <vector>

#include "exit_codes.h"
#include "file_system.h"
#include "report.h"

namespace iomhost {

namespace {

#ifdef _WIN32
constexpr char kSeparator = '\\';
constexpr const char* kLibraryFile = "BASSASIO.dll";
#else
constexpr char kSeparator = '/';
constexpr const char* kLibraryFile = "libbassasio.so";
#endif

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string(".") + kSeparator : path.substr(0, slash + 1);
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where each card lies relative to the module's folder. Installed (Linux):
// the JACK card beside the module in lib/qo_asio/, the virtual card in its
// virtual-card/ folder. Built: the virtual card beside the module in bin/,
// the JACK card in jack/bin/ with its own copy of the module. Win32: the
// virtual card in test-libraries/ of the unpacked folder, or beside the
// module in the build.
std::vector<std::string> Candidates(const std::string& card, const std::string& folder) {
  const std::string file = kLibraryFile;
#ifdef _WIN32
  if (card == "virtual") return {folder + "test-libraries\\" + file, folder + file};
  return {};
#else
  const bool inJackSet = EndsWith(folder, "/jack/bin/");
  const bool installed = IsRegularFile(folder + "virtual-card/" + file);
  if (card == "virtual") {
    if (installed) return {folder + "virtual-card/" + file};
    if (inJackSet) return {folder + "../../bin/" + file};
    return {folder + file};
  }
  if (installed || inJackSet) return {folder + file};
  return {folder + "../jack/bin/" + file};
#endif
}

} // namespace

int ResolveCard(const std::string& given, const std::string& modulePath, CardChoice* choice) {
  *choice = CardChoice{};
  if (given.empty()) return kExitOk;
  choice->given = given;
  const bool named = given == "virtual" || given == "jack";
  if (!named) {
    choice->name = given;
    choice->path = given;
#ifdef _WIN32
    const std::string base = given.substr(given.find_last_of("/\\") + 1);
    if (_stricmp(base.c_str(), kLibraryFile) != 0)
      return UsageError("", "--card " + Quoted(given) + " names " + Quoted(base) +
                                ", but the module imports its ASIO library as " + kLibraryFile +
                                ": only a file of that name can serve it; copy or rename the "
                                "library into a folder of its own");
#endif
    if (!IsRegularFile(given))
      return Fail(kExitModule, "no ASIO library at " + Quoted(given) + " (given with --card)");
    choice->path = FullPath(given);
    return kExitOk;
  }
#ifdef _WIN32
  if (given == "jack")
    return UsageError("", "--card jack is the card over JACK, which runs on Linux only; on "
                          "Windows the cards are virtual, or the path of a BASSASIO.dll");
#endif
  choice->name = given == "virtual" ? "the virtual card" : "the JACK card";
  const std::string folder = FolderOf(FullPath(modulePath));
  const std::vector<std::string> candidates = Candidates(given, folder);
  for (const std::string& candidate : candidates) {
    if (!IsRegularFile(candidate)) continue;
    choice->path = FullPath(candidate);
    return kExitOk;
  }
  std::string looked;
  for (const std::string& candidate : candidates)
    looked += (looked.empty() ? "" : ", ") + FullPath(candidate);
  return Fail(kExitModule, "--card " + given + ": " + choice->name +
                               " is not installed beside the module (looked for " + looked + ")");
}

} // namespace iomhost
