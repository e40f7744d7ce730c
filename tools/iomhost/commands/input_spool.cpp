/*
 * Turns what the user names as a sound source into a path that can be opened again. PlayableFile
 * sorts the argument by kind: a directory is refused, a stream goes to SpoolStandardInput, which a
 * FIFO reaches once ReadInputFrom has opened it, and anything else passes through unchanged. The
 * caller owns the TemporaryFile and gets its path only when the spool ended with kExitOk.
 */
#include "commands/input_spool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "system/console.h"
#include "system/file_system.h"
#include "system/standard_streams.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

// Fewer than four bytes, or a start not in the table, give .wav. The count is tested first so that
// memcmp stays within what was read.
std::string ExtensionFor(const uint8_t* bytes, size_t count) {
  struct Magic {
    const char* bytes;
    const char* extension;
  };
  static const Magic kMagics[] = {
      {"fLaC", ".flac"}, {"OggS", ".ogg"}, {"FORM", ".aiff"}, {".snd", ".au"}};
  for (const Magic& magic : kMagics)
    if (count >= 4 && std::memcmp(bytes, magic.bytes, 4) == 0) return magic.extension;
  return ".wav";
}

} // namespace

int SpoolStandardInput(const std::string& name, TemporaryFile* file) {
  std::vector<uint8_t> buffer(1 << 16);
  bool failed = false;
  // The first block is read before the file exists, because Create needs the extension and that
  // comes from these bytes.
  size_t got = ReadStandardInput(buffer.data(), buffer.size(), &failed);
  std::FILE* out = nullptr;
  if (!failed && !file->Create(ExtensionFor(buffer.data(), got)))
    return Fail(kExitFile, "cannot create a temporary file for " + name);
  if (!failed) out = OpenFile(file->Path(), "wb");
  if (!failed && out == nullptr)
    return Fail(kExitFile,
                "cannot write the temporary file " + Quoted(file->Path()) + " for " + name);
  uint64_t total = 0;
  bool written = true;
  while (!failed && got > 0 && written) {
    written = std::fwrite(buffer.data(), 1, got, out) == got;
    total += got;
    got = ReadStandardInput(buffer.data(), buffer.size(), &failed);
  }
  // fclose stands left of && so that it runs after a failed write too. Buffered bytes may reach
  // the disk only here, so its result counts.
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  // Asked before the other outcomes, so that a read cut off by a signal is told as a stop, not as
  // a read error or an empty input.
  if (Interrupted()) {
    Say("stopped by " + InterruptName() + " while reading " + name);
    return InterruptExitCode();
  }
  if (failed) return Fail(kExitFile, "cannot read " + name);
  if (!written) return Fail(kExitFile, "cannot write " + name + " to " + Quoted(file->Path()));
  if (total == 0) return Fail(kExitFile, name + " is empty: there is nothing to play");
  return kExitOk;
}

int PlayableFile(const std::string& given, TemporaryFile* file, std::string* path,
                 std::string* name) {
  const bool standardInput = given == kStandardStream;
  const PathKind kind = standardInput ? PathKind::kStream : KindOfPath(given);
  *path = given;
  *name = standardInput ? "standard input" : Quoted(given);
  if (kind == PathKind::kDirectory)
    return Fail(kExitFile, "cannot play " + *name + ": it is a folder, not a sound file");
  if (kind != PathKind::kStream) return kExitOk;
  if (!standardInput && !ReadInputFrom(given)) {
    if (Interrupted()) {
      Say("stopped by " + InterruptName() + " while waiting for a writer to " + *name);
      return InterruptExitCode();
    }
    return Fail(kExitFile, "cannot open " + *name + ": " + std::strerror(errno));
  }
  const int code = SpoolStandardInput(*name, file);
  if (code == kExitOk) *path = file->Path();
  return code;
}

} // namespace iomhost
