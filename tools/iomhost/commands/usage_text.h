// The text of `iomhost --help`, laid out for people and for help2man, which
// makes the man page from it.
#ifndef IOMHOST_COMMANDS_USAGE_TEXT_H
#define IOMHOST_COMMANDS_USAGE_TEXT_H

namespace iomhost {

// Any thread.
const char* UsageText();

} // namespace iomhost

#endif
