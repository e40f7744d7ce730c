// Names in messages. A pure function: any thread.
#ifndef IOMHOST_SYSTEM_QUOTED_TEXT_H
#define IOMHOST_SYSTEM_QUOTED_TEXT_H

#include <string>

namespace iomhost {

// "\"Virtual Card\"": names the user should see as one piece.
std::string Quoted(const std::string& text);

} // namespace iomhost

#endif
