// Files, folders and the environment by UTF-8 text, the text of every path
// in iomhost: the Win32 build goes through the wide-character API, so a name
// outside the ANSI code page works as any other. Main thread, except where
// told.
#ifndef IOMHOST_SYSTEM_FILE_SYSTEM_H
#define IOMHOST_SYSTEM_FILE_SYSTEM_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace iomhost {

// std::fopen by UTF-8 path; null, with errno set, when it cannot be opened.
std::FILE* OpenFile(const std::string& path, const char* mode);
// The thread that owns the file. To an absolute byte position, past 2 GiB too.
bool SeekFile(std::FILE* file, uint64_t offset);
// The thread that owns the file. Bytes in the open file; -1 when unknown.
int64_t FileSize(std::FILE* file);
bool RemoveFile(const std::string& path);
// True when `path` names an existing file (not a folder).
bool IsRegularFile(const std::string& path);
// What `path` names, without opening it (an open of a FIFO waits for a
// writer): kStream for what cannot be rewound, a FIFO, a socket, a device.
enum class PathKind { kMissing, kRegular, kDirectory, kStream };
PathKind KindOfPath(const std::string& path);

// A new empty file named iomhost-<unique><extension> in the system's
// temporary folder; its path, or empty when none can be created.
std::string CreateUniqueFile(const std::string& extension);

// The absolute form of an existing path, without "." and ".." parts; `path`
// itself when that cannot be had.
std::string FullPath(const std::string& path);
// The folder of the running iomhost, ending in a separator; empty when unknown.
std::string ExecutableFolder();
// An environment variable in UTF-8; empty when unset.
std::string EnvironmentVariable(const char* name);
// Sets one for this process, before the module and its libraries read it.
void SetEnvironmentValue(const char* name, const std::string& value);

// The path to hand the module for the file at `path`: the module takes 8-bit
// paths. Linux passes the bytes as they are. Win32 passes the path in the
// ANSI code page, or its short 8.3 form where the long one has characters
// outside that code page. False, with the reason, when neither exists.
bool PathForModule(const std::string& path, std::string* modulePath, std::string* reason);

} // namespace iomhost

#endif
