/*
 * Runs plays on one playback stream and turns what the module reports into a Result. The block
 * starts zeroed, so its play operations stay null until the module fills them. SetSource tests the
 * pointers that Play later calls unchecked, so it has to succeed before the first Play. Reports
 * come in through the context's callback, while Play polls the context from the calling thread.
 */
#include "session/player.h"

#include <chrono>
#include <thread>

#include "session/timings.h"
#include "system/console.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"
#include "terminal/status_text.h"

namespace iomhost {

namespace {

// pfnPlay's noWait: return at once, the report follows from the worker.
constexpr int32_t kNoWait = 1;

} // namespace

// block_ takes context_.UserData(), so context_ must stay declared before it. That order also
// destroys the block, which closes the stream, before the context that its callback uses. Playback
// has no data callback, hence the nullptr.
Player::Player(IOM_DRIVER* driver, int16_t channel)
    : block_(driver, StreamKind::kPlayback, channel, context_.UserData(), nullptr,
             &PlaybackContext::EventCallback) {}

int Player::Open() { return block_.Open(); }

int Player::SetSource(const std::string& modulePath) {
  IOM_STREAM* stream = block_.Block();
  if (stream->pfnSetSource == nullptr || stream->pfnPlay == nullptr || stream->pfnStop == nullptr)
    return Fail(kExitFailed, "the module's playback stream offers no play operations");
  const int32_t status = stream->pfnSetSource(stream, modulePath.c_str());
  if (status == IOM_OK) return kExitOk;
  return Fail(kExitFailed, "the module did not take the file: " + StatusText(status));
}

int Player::Attach() { return block_.Attach(); }

Player::Result Player::Play(Progress* progress, double duration, const std::function<int()>& peak) {
  IOM_STREAM* stream = block_.Block();
  // Read before pfnPlay: a report that arrives before the wait begins would otherwise already be
  // in the count, and the loop would wait for one more.
  const uint32_t before = context_.PlaysDone();
  const auto start = std::chrono::steady_clock::now();
  stream->pfnPlay(stream, kNoWait);
  // A report made on this very thread came from inside pfnPlay and not from a worker, so nothing
  // was played.
  if (context_.LastReportOn(std::this_thread::get_id())) return Result::kNotPlayed;
  while (!context_.WaitForPlaysDone(before, kPollInterval)) {
    const double elapsed = SecondsSince(start);
    progress->Update(elapsed, duration, peak());
    // For a 5 s file the limit is 35 s, looked at once per poll. When a signal and the limit
    // coincide, the signal decides the result.
    if (Interrupted() || elapsed > duration + kPlayGraceSeconds) {
      const Result result = Interrupted() ? Result::kInterrupted : Result::kStuck;
      stream->pfnStop(stream);
      // The outcome is ignored: the result stands whether or not the report comes in time.
      context_.WaitForPlaysDone(before, kStopTimeout);
      return result;
    }
  }
  return Result::kDone;
}

std::string NotPlayedReason(const std::string& what) {
  return "the module did not play " + what +
         ": it reported the play done at once, so its playback worker did not start";
}

std::string StuckReason(const std::string& play, const std::string& length) {
  return play + " did not end " + SecondsText(kPlayGraceSeconds) + " after " + length +
         ": the device may not be running";
}

} // namespace iomhost
