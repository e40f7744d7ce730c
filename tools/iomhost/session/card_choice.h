// Which ASIO library the module runs on, chosen with --card: "virtual" (our
// virtual sound card), "jack" (our card over JACK, Linux only) or the path
// of an ASIO library. Without --card the module loads the one its system
// finds first, as any host gets it.
#ifndef IOMHOST_SESSION_CARD_CHOICE_H
#define IOMHOST_SESSION_CARD_CHOICE_H

#include <string>

namespace iomhost {

struct CardChoice {
  std::string given; // the value of --card; empty: the system's own search
  std::string path;  // the library to load before the module
  std::string name;  // "the virtual card", "the JACK card" or the path, for messages
};

// Main thread. The library that `given` names for the module at
// `modulePath`: a name is looked up where the install and the build put the
// cards beside the module. kExitOk, or the error printed and its exit code.
int ResolveCard(const std::string& given, const std::string& modulePath, CardChoice* choice);

} // namespace iomhost

#endif
