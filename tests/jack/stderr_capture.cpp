/*
 * Swaps file descriptor 2 itself for a file, so output that bypasses the C stream is caught too.
 */
#include "stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "child_process.h"

namespace jack_test {

StderrCapture::StderrCapture() : path_(TempPath("jack_stderr.txt")) {
  std::fflush(stderr);
  const int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  saved_ = dup(STDERR_FILENO);
  dup2(file, STDERR_FILENO);
  close(file);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  // Restored before the replay below; otherwise the captured text would go back into the capture
  // file.
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  std::fputs(Text().c_str(), stderr);
  std::remove(path_.c_str());
}

std::string StderrCapture::Text() const {
  std::fflush(stderr);
  std::ifstream file(path_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace jack_test
