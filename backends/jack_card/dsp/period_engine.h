// What the card does in each JACK period, apart from JACK itself: the lanes
// of one device session (one per channel and direction), each with its
// procedure, pause flag and the pipe that converts its samples.
//
// The process thread shares no lock with any other thread. What it reads is
// published through atomics; what it needs to serve a channel (a pipe, built
// with its buffers outside the callback) arrives through a one-pointer slot
// and the pipe it replaces goes back through another, to be freed by the
// control side. Waits are the other way round: the process thread marks the
// period and each lane it serves, and posts a semaphore (lock-free) when a
// control thread waits, so that disabling a channel, Stop and Free can return
// once the procedure is no longer running without blocking the period.
//
// Threads: Run on the process thread (or the watch thread's own clock).
// Enable, ReplacePipe and Collect on control threads, which the card
// serialises (its lock). Disable, Pause, Unpause, SetRunning and MarkFreed
// also from inside a procedure: plain atomic stores. The waits from any
// thread without the lock; on the process thread they return at once.
#ifndef BACKENDS_JACK_CARD_DSP_PERIOD_ENGINE_H
#define BACKENDS_JACK_CARD_DSP_PERIOD_ENGINE_H

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "asio_contract.h"
#include "dsp/channel_pipe.h"

namespace jcard {

class PeriodEngine {
public:
  PeriodEngine(size_t inputs, size_t outputs);
  // Only once no period runs or will run (the client is closed).
  ~PeriodEngine();
  PeriodEngine(const PeriodEngine&) = delete;
  PeriodEngine& operator=(const PeriodEngine&) = delete;

  size_t Lanes(bool input) const { return input ? inputs_ : outputs_; }

  // Process thread. `outputs[n]` and `inputs[n]` are the port buffers of
  // lane n, `frames` frames each, null for a lane without a port. Serves every
  // output lane in order, then every input lane, so that an input wired to an
  // output of this client gets this period's frames; the conversions of each
  // direction run together between its procedures and its ports. Real-time:
  // no lock, no allocation, no I/O of its own.
  void Run(uint32_t frames, float* const* outputs, const float* const* inputs);

  // Procedures are called only while running. Takes effect for the next lane
  // served, also from inside a procedure.
  void SetRunning(bool running);
  bool Running() const { return running_.load(std::memory_order_seq_cst); }
  // The engine whose period runs on the calling thread, null outside a
  // period: how a call from inside a procedure finds its session without a
  // lock. Lock-free and allocation-free after the thread's first period.
  static PeriodEngine* Current();
  bool OnProcessThread() const { return Current() == this; }
  // The session is freed; the first caller gets true. From any thread.
  bool MarkFreed() { return !freed_.exchange(true, std::memory_order_seq_cst); }
  bool Freed() const { return freed_.load(std::memory_order_seq_cst); }

  // The lane's procedure, from the next period, with a fresh pipe. The lane
  // must be disabled and idle (WaitLaneIdle); never on the process thread.
  void Enable(bool input, size_t lane, ASIO_SAMPLE_PROC* proc, void* user,
              std::unique_ptr<ChannelPipe> pipe);
  // No procedure call of the lane starts after this returns; one in progress
  // may go on (WaitLaneIdle).
  void Disable(bool input, size_t lane);
  bool Enabled(bool input, size_t lane) const {
    return (input ? inputLanes_ : outputLanes_)[lane].enabled.load(std::memory_order_seq_cst);
  }
  void Pause(bool input, size_t lane);
  void Unpause(bool input, size_t lane);
  // The pipe the lane uses from the next period.
  void ReplacePipe(bool input, size_t lane, std::unique_ptr<ChannelPipe> pipe);
  // Frees the pipes that the process thread has let go.
  void Collect();

  // Return once the lane's procedure, or the period, that was in progress
  // has ended. At once on the process thread.
  void WaitLaneIdle(bool input, size_t lane);
  void WaitPeriodEnd();

private:
  struct Lane {
    std::atomic<bool> enabled{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> serving{false}; // the process thread is in this lane
    std::atomic<ASIO_SAMPLE_PROC*> proc{nullptr};
    std::atomic<void*> user{nullptr};
    std::atomic<ChannelPipe*> incoming{nullptr}; // control -> process thread
    std::atomic<ChannelPipe*> outgoing{nullptr}; // process thread -> control
    ChannelPipe* active = nullptr;               // the process thread's own
    ChannelPipe* converted = nullptr;            // the process thread's: in this period's batch
  };

  Lane& At(bool input, size_t lane) { return input ? inputLanes_[lane] : outputLanes_[lane]; }
  void Adopt(Lane& lane);
  // One lane: `output` or `input` is its port buffer, the other null.
  void Serve(size_t index, Lane& lane, float* output, const float* input, uint32_t frames);
  // Around the batch: an output lane's port filled once its conversion ran,
  // an input lane's conversion added before its procedure is called.
  static void FinishOutput(Lane& lane, float* output, uint32_t frames);
  void AddInput(Lane& lane, const float* input, uint32_t frames);
  void Wake();
  template <typename Done> void WaitUntil(Done done);
  static void CollectLane(Lane& lane);

  size_t inputs_;
  size_t outputs_;
  std::unique_ptr<Lane[]> inputLanes_;
  std::unique_ptr<Lane[]> outputLanes_;
  LaneBatch batch_; // the process thread's
  std::atomic<bool> running_{false};
  std::atomic<bool> freed_{false};
  std::atomic<uint64_t> period_{0}; // odd while a period runs
  std::atomic<int> waiters_{0};
  sem_t wake_;
};

} // namespace jcard

#endif
