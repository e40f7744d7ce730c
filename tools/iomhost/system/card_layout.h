// Where this platform's cards lie and how the module imports one: the
// part of --card that differs between Linux and Windows.
#ifndef IOMHOST_SYSTEM_CARD_LAYOUT_H
#define IOMHOST_SYSTEM_CARD_LAYOUT_H

#include <string>
#include <vector>

namespace iomhost {

// Main thread. The files that may be `card` ("virtual" or "jack") for the
// module in `moduleFolder` (absolute, ending in a separator), as the install
// and the build lay them out, to be tried in turn; empty when this platform
// has no such card.
std::vector<std::string> CardCandidates(const std::string& card, const std::string& moduleFolder);
// Whether a library at `path` can serve the module's import by its file
// name; else false, with why.
bool CardNameServes(const std::string& path, std::string* why);
// How the module names the ASIO library it imports, for messages:
// "by the SONAME libbassasio.so", "as BASSASIO.dll".
const char* CardImportName();

} // namespace iomhost

#endif
