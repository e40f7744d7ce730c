// Whether a WAV file holds less audio than its header announces, as a file
// cut short in a copy or a download does. Main thread.
#ifndef IOMHOST_SOUND_WAV_TRUNCATION_H
#define IOMHOST_SOUND_WAV_TRUNCATION_H

#include <string>

namespace iomhost {

// Empty for a whole file, for a file that is no WAV, and for a stream's
// header that gives no size; else "its header announces 2.00 s, the file
// holds 1.00 s".
std::string WavTruncation(const std::string& path);

} // namespace iomhost

#endif
