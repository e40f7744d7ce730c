// The module's identity: the GUID text it reports to the host and hashes into
// every device identifier, and its name.
#ifndef MODULE_IDENTITY_H
#define MODULE_IDENTITY_H

namespace module {

extern const char kModuleGuid[37]; // 36 characters and a terminating zero
extern const char kModuleName[15]; // "ASIO IO Module" and its terminating zero

} // namespace module

#endif
