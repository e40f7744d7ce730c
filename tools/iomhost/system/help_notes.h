// The parts of the help that differ between Linux and Windows: the files
// record writes, and how they survive iomhost's end.
#ifndef IOMHOST_SYSTEM_HELP_NOTES_H
#define IOMHOST_SYSTEM_HELP_NOTES_H

namespace iomhost {

// Any thread. Lines of `iomhost --help`'s Files section.
const char* FilesNote();
// Any thread. The paragraph of `iomhost record --help` on OUT's format.
const char* RecordFilesNote();

} // namespace iomhost

#endif
