#include "terminal/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "system/console.h"
#include "terminal/report.h"

namespace iomhost {

namespace {

constexpr int kMeterWidth = 30;
constexpr double kMeterFloorDb = -60.0;

bool plainLines = false;

double PeakDb(int peak) { return 20.0 * std::log10(static_cast<double>(peak) / 32768.0); }

std::string Meter(int peak) {
  int filled = 0;
  if (peak > 0) {
    double fraction = (PeakDb(peak) - kMeterFloorDb) / -kMeterFloorDb;
    filled = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * kMeterWidth));
  }
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(kMeterWidth - filled), '-') + "]";
}

} // namespace

std::string PeakText(int peak) {
  if (peak <= 0) return "-inf dBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f dBFS", PeakDb(peak));
  return text;
}

void SetProgressLines(bool lines) { plainLines = lines; }

Progress::Progress(std::string label)
    : terminal_(StandardErrorIsTerminal()), label_(std::move(label)) {
  shown_ = !Quiet() && (terminal_ || plainLines);
}

void Progress::Update(double elapsed, double total, int peak) {
  if (!shown_) return;
  char times[64];
  if (total > 0)
    std::snprintf(times, sizeof times, "%.1f s of %.1f s", elapsed, total);
  else
    std::snprintf(times, sizeof times, "%.1f s", elapsed);
  if (terminal_) {
    std::string line = label_ + ": " + times;
    if (peak >= 0) line += "  " + Meter(peak) + " " + PeakText(peak);
    // Blank out what is left of a longer line before; never pad beyond it, so
    // a narrow terminal does not wrap.
    size_t blanks = lineLength_ > line.size() ? lineLength_ - line.size() : 0;
    WriteStandardErrorText("\r" + line + std::string(blanks, ' '));
    lineLength_ = line.size();
    lineOpen_ = true;
    return;
  }
  // Plain lines report the peak of the whole second, not of the last update.
  heldPeak_ = std::max(heldPeak_, peak);
  long second = static_cast<long>(elapsed);
  if (second <= lastSecond_ || second == 0) return;
  lastSecond_ = second;
  std::string line = label_ + ": " + times;
  if (heldPeak_ >= 0) line += ", peak " + PeakText(heldPeak_);
  heldPeak_ = -1;
  WriteStandardErrorText(line + "\n");
}

void Progress::Finish() {
  if (!lineOpen_) return;
  WriteStandardErrorText("\n");
  lineOpen_ = false;
  lineLength_ = 0;
}

} // namespace iomhost
