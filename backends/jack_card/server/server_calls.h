// The card's own thread for the libjack calls that wait on a server (opening
// and closing a client, activating, registering and connecting ports). A
// caller waits for its call at most kBound: a frozen server (SIGSTOP) keeps
// libjack waiting for as long as it stays frozen, and the host's StopAll and
// device list must not. A call that outlives its bound is left to the thread,
// and every later call fails at once: the client is as good as lost.
//
// What a call uses must be its own (captured by value): it may run, or end,
// after its caller has given up.
//
// Threads: any; calls run one at a time, in order, on the thread.
#ifndef BACKENDS_JACK_CARD_SERVER_SERVER_CALLS_H
#define BACKENDS_JACK_CARD_SERVER_SERVER_CALLS_H

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace jcard {

class ServerCalls {
public:
  static constexpr std::chrono::milliseconds kBound{2000};

  // Null when the thread cannot be had.
  static std::unique_ptr<ServerCalls> Make();
  // Joins the thread, or leaves it to end by itself after a call that timed out.
  ~ServerCalls();
  ServerCalls(const ServerCalls&) = delete;
  ServerCalls& operator=(const ServerCalls&) = delete;

  // Runs `call` on the thread; its result, or nothing when it did not return
  // within the bound or an earlier call did not.
  template <typename Result> std::optional<Result> Run(std::function<Result()> call) {
    auto result = std::make_shared<std::optional<Result>>();
    if (!Wait([result, call = std::move(call)] { *result = call(); })) return std::nullopt;
    return *result;
  }
  // Queues `call` without waiting for it.
  void Post(std::function<void()> call);
  // Whether a call has outlived its bound.
  bool Stuck() const;

private:
  struct State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> calls;
    uint64_t queued = 0;
    uint64_t done = 0;
    bool stuck = false;
    bool quit = false;
  };

  explicit ServerCalls(std::shared_ptr<State> state);
  bool Wait(std::function<void()> call);
  static void Serve(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
  std::thread thread_;
};

} // namespace jcard

#endif
