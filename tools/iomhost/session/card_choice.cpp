/*
 * Turns the value of --card into the path of an existing library, or into a printed error and its
 * exit code. A value other than the two built-in names is checked as a path, while a built-in name
 * is tried at each candidate place beside the module, and the first regular file wins.
 */
#include "session/card_choice.h"

#include <vector>

#include "system/card_layout.h"
#include "system/file_system.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

// Keeps the trailing separator, so "/opt/lib/m.iom" gives "/opt/lib/"; a bare file name gives an
// empty string.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

int ResolveCard(const std::string& given, const std::string& modulePath, CardChoice* choice) {
  *choice = CardChoice{};
  // An empty path with kExitOk means that no library was chosen here.
  if (given.empty()) return kExitOk;
  choice->given = given;
  if (given != "virtual" && given != "jack") {
    choice->name = given;
    std::string why;
    if (!CardNameServes(given, &why)) return UsageError("", "--card " + Quoted(given) + " " + why);
    if (!IsRegularFile(given))
      return Fail(kExitModule, "no ASIO library at " + Quoted(given) + " (given with --card)");
    choice->path = FullPath(given);
    return kExitOk;
  }
  choice->name = given == "virtual" ? "the virtual card" : "the JACK card";
  const std::vector<std::string> candidates = CardCandidates(given, FolderOf(FullPath(modulePath)));
  // No candidates means this system has no such card, which is a usage error; candidates without a
  // file behind them are a module error further down.
  if (candidates.empty())
    return UsageError("", "--card " + given + ": " + choice->name +
                              " runs on Linux only; here the cards are virtual, or the path of "
                              "an ASIO library");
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
