// What a running command shows on standard error: on a terminal one line
// rewritten in place with a level meter; otherwise nothing, so that a log
// holds only the status and the summary, unless plain lines were asked for
// (--progress: one each whole second, which a log or a test can read);
// nothing at all when quiet.
#ifndef IOMHOST_TERMINAL_PROGRESS_H
#define IOMHOST_TERMINAL_PROGRESS_H

#include <string>

namespace iomhost {

// Update's `peak` for a run without a meter, and its `total` for a run
// without a known end.
constexpr int kNoMeter = -1;
constexpr double kNoEnd = 0;

// Main thread only.
class Progress {
public:
  explicit Progress(std::string label);
  // `peak` is the largest magnitude since the last update, 0 to 32768, or
  // kNoMeter; `total` is kNoEnd for a run without a known end.
  void Update(double elapsed, double total, int peak);
  // Ends the rewritten line, so that what follows starts on its own.
  void Finish();

private:
  bool shown_;
  bool terminal_;
  std::string label_;
  long lastSecond_ = -1;
  int heldPeak_ = -1;
  bool lineOpen_ = false;
  size_t lineLength_ = 0;
};

// Main thread, before the first Progress: plain lines off a terminal too.
void SetProgressLines(bool lines);

// "-6.0 dBFS", or "-inf dBFS" for silence.
std::string PeakText(int peak);

} // namespace iomhost

#endif
