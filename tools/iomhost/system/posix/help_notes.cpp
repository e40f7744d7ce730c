/*
 * Supplies fixed help paragraphs as string literals, which stay valid for the whole run and are
 * not freed by the caller.
 */
#include "system/help_notes.h"

namespace iomhost {

const char* FilesNote() {
  return "  record writes the format of OUT's extension: WAV (.wav, or no extension),\n"
         "  and whatever libsndfile writes (.flac, .ogg, .aiff, ...). A WAV past\n"
         "  4 GiB turns RF64. Only a WAV is complete on disk at every moment, even\n"
         "  after SIGKILL.\n";
}

// The 13.5 hours assume 16-bit samples at 44100 Hz: 4294967296 bytes / 88200 per second is about
// 48696 seconds. Another default rate or sample width would make that figure wrong.
const char* RecordFilesNote() {
  return "OUT's extension picks its format. A WAV file (.wav, or a name without an\n"
         "extension) is plain PCM that every reader takes; one that grows past 4 GiB\n"
         "(about 13.5 hours of one channel) turns RF64. A WAV is complete on disk at\n"
         "any moment, so it survives even a kill (SIGKILL). Every format libsndfile\n"
         "writes is taken by its extension (.flac, .ogg, .aiff, .mp3, .caf, ...), each\n"
         "complete only once iomhost ends it; any other extension, .raw among them, is\n"
         "refused with the list of those it writes. An .au file has the 24-byte header\n"
         "that Sun's format allows: sox reads all of it, after a warning that \"header\n"
         "size 24 is too small\", which may be ignored.\n";
}

} // namespace iomhost
