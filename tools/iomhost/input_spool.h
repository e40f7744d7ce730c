// `play -`: standard input copied to a temporary file, since the module takes
// a path. The file's name ends in the extension its first bytes call for, for
// decoders that go by the name. Main thread.
#ifndef IOMHOST_INPUT_SPOOL_H
#define IOMHOST_INPUT_SPOOL_H

#include <string>

#include "temporary_file.h"

namespace iomhost {

// Reads standard input to its end into `file`. kExitOk, or the reason
// printed and its exit code returned (an interrupt while waiting for input
// gives the interrupt's exit code).
int SpoolStandardInput(TemporaryFile* file);

} // namespace iomhost

#endif
