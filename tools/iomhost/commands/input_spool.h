// `play -`, a FIFO or a process substitution: the stream copied to a
// temporary file, since the module takes a path and reads it more than once. The file's name ends
// in the extension its first bytes call for, for decoders that go by the name. Main thread.
#ifndef IOMHOST_COMMANDS_INPUT_SPOOL_H
#define IOMHOST_COMMANDS_INPUT_SPOOL_H

#include <string>

#include "sound/temporary_file.h"

namespace iomhost {

// Reads standard input to its end into `file`; `name` is what messages call
// it. kExitOk, or the reason printed and its exit code returned (an
// interrupt while waiting for input gives the interrupt's exit code).
int SpoolStandardInput(const std::string& name, TemporaryFile* file);

// The file that play and loopback hand on, as the module's decoder can read
// it: a regular file as it is; standard input (-), a FIFO or a process
// substitution (`play <(...)`) spooled into `file` first, since a decoder
// opens its file again and a stream cannot be read twice. kExitOk with the
// path to read and the name for messages, or the reason printed and its exit
// code returned (a directory is refused; a signal while waiting for a writer
// gives the signal's exit code).
int PlayableFile(const std::string& given, TemporaryFile* file, std::string* path,
                 std::string* name);

} // namespace iomhost

#endif
