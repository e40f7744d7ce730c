#include "dsp/period_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace jcard {
namespace {

// A waiter looks again this often even without a post: a safety net, since a
// post that comes while nobody waits is not kept for a later waiter.
constexpr long kRecheckNs = 20 * 1000 * 1000;

// Initial-exec: a slot in the static TLS block, read without a call into
// the dynamic loader, which may allocate on a thread's first access.
thread_local PeriodEngine* current __attribute__((tls_model("initial-exec"))) = nullptr;

} // namespace

PeriodEngine::PeriodEngine(size_t inputs, size_t outputs)
    : inputs_(inputs), outputs_(outputs), inputLanes_(new Lane[inputs]),
      outputLanes_(new Lane[outputs]), batch_(std::max(inputs, outputs)) {
  sem_init(&wake_, 0, 0);
}

PeriodEngine::~PeriodEngine() {
  for (bool input : {false, true}) {
    for (size_t n = 0; n < Lanes(input); ++n) {
      Lane& lane = At(input, n);
      CollectLane(lane);
      delete lane.incoming.exchange(nullptr);
      delete lane.active;
    }
  }
  sem_destroy(&wake_);
}

// Process thread. Real-time: no lock, no allocation, no I/O of its own; the
// procedures called are the module's.
void PeriodEngine::Run(uint32_t frames, float* const* outputs, const float* const* inputs) {
  PeriodEngine* const outer = current;
  current = this;
  period_.fetch_add(1, std::memory_order_seq_cst);
  for (size_t n = 0; n < outputs_; ++n) Serve(n, outputLanes_[n], outputs[n], nullptr, frames);
  batch_.Run();
  for (size_t n = 0; n < outputs_; ++n) FinishOutput(outputLanes_[n], outputs[n], frames);
  for (size_t n = 0; n < inputs_; ++n) {
    if (inputs[n] != nullptr) AddInput(inputLanes_[n], inputs[n], frames);
  }
  batch_.Run();
  for (size_t n = 0; n < inputs_; ++n) Serve(n, inputLanes_[n], nullptr, inputs[n], frames);
  period_.fetch_add(1, std::memory_order_seq_cst);
  current = outer;
  Wake();
}

PeriodEngine* PeriodEngine::Current() { return current; }

// Process thread: takes a new pipe when the last one given back was collected.
void PeriodEngine::Adopt(Lane& lane) {
  if (lane.outgoing.load(std::memory_order_acquire) != nullptr) return;
  ChannelPipe* fresh = lane.incoming.exchange(nullptr, std::memory_order_acq_rel);
  if (fresh == nullptr) return;
  lane.outgoing.store(lane.active, std::memory_order_release);
  lane.active = fresh;
}

// Process thread. `serving` is raised before the flags are read and a
// control thread lowers a flag before it reads `serving`: one of the two
// always sees the other (sequentially consistent), so a disabled lane is
// either skipped or waited for.
void PeriodEngine::Serve(size_t index, Lane& lane, float* output, const float* input,
                         uint32_t frames) {
  if (output == nullptr && input == nullptr) return;
  Adopt(lane);
  lane.serving.store(true, std::memory_order_seq_cst);
  const bool call = frames <= ChannelPipe::kMaxPeriod && lane.active != nullptr &&
                    running_.load(std::memory_order_seq_cst) &&
                    lane.enabled.load(std::memory_order_seq_cst) &&
                    !lane.paused.load(std::memory_order_acquire);
  if (call) {
    ASIO_SAMPLE_PROC* proc = lane.proc.load(std::memory_order_acquire);
    void* user = lane.user.load(std::memory_order_acquire);
    const uint32_t channel = static_cast<uint32_t>(index);
    if (input != nullptr && lane.converted == lane.active) {
      lane.active->DeliverInput(channel, proc, user, frames);
    } else if (input != nullptr) {
      lane.active->ServeInput(channel, proc, user, input, frames);
    } else if (lane.active->Converts()) {
      lane.active->CallOutput(channel, proc, user, frames, &batch_);
      lane.converted = lane.active;
    } else {
      lane.active->ServeOutput(channel, proc, user, output, frames);
    }
  } else if (output != nullptr) {
    std::memset(output, 0, frames * sizeof(float));
  }
  if (input != nullptr) lane.converted = nullptr;
  lane.serving.store(false, std::memory_order_seq_cst);
  Wake();
}

// Process thread. Real-time: no lock, no allocation.
void PeriodEngine::FinishOutput(Lane& lane, float* output, uint32_t frames) {
  if (lane.converted == nullptr) return;
  lane.converted->FinishOutput(output, frames);
  lane.converted = nullptr;
}

// Process thread. The lane's flags are read again when its procedure is
// due; a lane paused or disabled in between keeps the period's frames in its
// queue, as far as there is room.
void PeriodEngine::AddInput(Lane& lane, const float* input, uint32_t frames) {
  Adopt(lane);
  const bool due = frames <= ChannelPipe::kMaxPeriod && lane.active != nullptr &&
                   lane.active->Converts() && running_.load(std::memory_order_seq_cst) &&
                   lane.enabled.load(std::memory_order_seq_cst) &&
                   !lane.paused.load(std::memory_order_acquire);
  if (!due) return;
  lane.active->AddInput(input, frames, &batch_);
  lane.converted = lane.active;
}

void PeriodEngine::Wake() {
  if (waiters_.load(std::memory_order_seq_cst) > 0) sem_post(&wake_);
}

void PeriodEngine::SetRunning(bool running) { running_.store(running, std::memory_order_seq_cst); }

void PeriodEngine::Enable(bool input, size_t index, ASIO_SAMPLE_PROC* proc, void* user,
                          std::unique_ptr<ChannelPipe> pipe) {
  Lane& lane = At(input, index);
  lane.proc.store(proc, std::memory_order_release);
  lane.user.store(user, std::memory_order_release);
  lane.paused.store(false, std::memory_order_release);
  ReplacePipe(input, index, std::move(pipe));
  lane.enabled.store(true, std::memory_order_seq_cst);
}

void PeriodEngine::Disable(bool input, size_t index) {
  At(input, index).enabled.store(false, std::memory_order_seq_cst);
}

void PeriodEngine::Pause(bool input, size_t index) {
  At(input, index).paused.store(true, std::memory_order_release);
}

void PeriodEngine::Unpause(bool input, size_t index) {
  At(input, index).paused.store(false, std::memory_order_release);
}

// The process thread may take the slot's pipe between the two collections:
// collecting again afterwards frees the pipe it gave back for it, so that
// the new one is taken at the next period.
void PeriodEngine::ReplacePipe(bool input, size_t index, std::unique_ptr<ChannelPipe> pipe) {
  Lane& lane = At(input, index);
  CollectLane(lane);
  delete lane.incoming.exchange(pipe.release(), std::memory_order_acq_rel);
  CollectLane(lane);
}

void PeriodEngine::CollectLane(Lane& lane) {
  delete lane.outgoing.exchange(nullptr, std::memory_order_acq_rel);
}

void PeriodEngine::Collect() {
  for (bool input : {false, true}) {
    for (size_t n = 0; n < Lanes(input); ++n) CollectLane(At(input, n));
  }
}

template <typename Done> void PeriodEngine::WaitUntil(Done done) {
  if (OnProcessThread() || done()) return;
  waiters_.fetch_add(1, std::memory_order_seq_cst);
  while (!done()) {
    // The monotonic clock: setting the wall clock back must not stall a wait.
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_nsec += kRecheckNs;
    if (until.tv_nsec >= 1000000000L) {
      until.tv_nsec -= 1000000000L;
      ++until.tv_sec;
    }
    while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
  }
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
}

void PeriodEngine::WaitLaneIdle(bool input, size_t index) {
  Lane& lane = At(input, index);
  WaitUntil([&lane] { return !lane.serving.load(std::memory_order_seq_cst); });
}

void PeriodEngine::WaitPeriodEnd() {
  const uint64_t period = period_.load(std::memory_order_seq_cst);
  if ((period & 1) == 0) return;
  WaitUntil([this, period] { return period_.load(std::memory_order_seq_cst) != period; });
}

} // namespace jcard
