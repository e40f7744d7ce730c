// What the process writes to standard error while one of these lives, for
// tests of what the card reports there.
#ifndef TESTS_JACK_STDERR_CAPTURE_H
#define TESTS_JACK_STDERR_CAPTURE_H

#include <string>

namespace jack_test {

class StderrCapture {
public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written so far.
  std::string Text() const;

private:
  std::string path_;
  int saved_ = -1;
};

} // namespace jack_test

#endif
