// The extension of a file name, which picks the format that record writes.
#ifndef IOMHOST_SOUND_FILE_EXTENSION_H
#define IOMHOST_SOUND_FILE_EXTENSION_H

#include <string>

namespace iomhost {

// Any thread. The extension of the path's last part, in lower case and
// without its dot ("wav" for "Take.WAV"); empty when it has none.
std::string FileExtension(const std::string& path);

} // namespace iomhost

#endif
