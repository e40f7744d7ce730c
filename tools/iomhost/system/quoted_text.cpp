#include "system/quoted_text.h"

namespace iomhost {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

} // namespace iomhost
