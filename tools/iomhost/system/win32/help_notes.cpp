#include "system/help_notes.h"

namespace iomhost {

const char* FilesNote() {
  return "  record writes a WAV (.wav, or no extension); a recording ends at the\n"
         "  4 GiB a WAV holds. The WAV is complete on disk at every moment, even when\n"
         "  iomhost is ended by force (Task Manager, taskkill /f).\n";
}

const char* RecordFilesNote() {
  return "OUT is a WAV file (.wav, or a name without an extension), plain PCM that\n"
         "every reader takes; the recording ends at the 4 GiB a WAV can hold (about\n"
         "13.5 hours of one channel), with the file complete. A WAV is complete on\n"
         "disk at any moment, so it survives even iomhost ended by force (taskkill\n"
         "/f). Any other extension is refused.\n";
}

} // namespace iomhost
