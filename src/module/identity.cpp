/*
 * Holds the single definitions of the texts the header declares extern.
 */
#include "module/identity.h"

namespace module {

const char kModuleGuid[37] = "CDEEF361-5BB6-453E-B625-01FB5D253120";
const char kModuleName[15] = "ASIO IO Module";

} // namespace module
