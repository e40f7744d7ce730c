// A fresh file in the system's temporary folder, removed when it goes: the
// tone that loopback plays and the standard input that `play -` plays, since
// the module plays files only.
#ifndef IOMHOST_SOUND_TEMPORARY_FILE_H
#define IOMHOST_SOUND_TEMPORARY_FILE_H

#include <string>

namespace iomhost {

// Main thread only.
class TemporaryFile {
public:
  TemporaryFile() = default;
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates an empty file named iomhost-<unique><extension>; false when none
  // can be created.
  bool Create(const std::string& extension);
  // UTF-8; empty until created.
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

} // namespace iomhost

#endif
