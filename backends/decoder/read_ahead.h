// A read-ahead: one thread that keeps every stream registered with it decoded
// ahead, so that a read from the audio thread only copies. It runs while at
// least one stream is registered and ends with the last one, so no thread
// outlives its streams. The library gives each stream one of its own, so that
// a file whose reads stall holds up no other stream.
//
// The thread visits the streams in turn, one fill step each, for as long as
// any step does work; then it sleeps until a reader wakes it or for at most
// kPollMilliseconds.
//
// Threads: Add and Remove from any thread but the read-ahead's own; they may
// wait (for a fill step, for the thread to end). Wake from any thread,
// real-time safe.
#ifndef BACKENDS_DECODER_READ_AHEAD_H
#define BACKENDS_DECODER_READ_AHEAD_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "wake_signal.h"

namespace decoder_library {

class ReadAhead {
public:
  // What the thread keeps filled.
  class Client {
  public:
    // Read-ahead thread: decodes or stores one step's worth; false when
    // there was nothing to do.
    virtual bool FillStep() = 0;
    // Read-ahead thread, asked before it sleeps: true while the client has
    // room and data left.
    virtual bool WantsFill() const = 0;
    // Read-ahead thread, after each of the client's steps: writes what the
    // client has to report (standard error), off the callers' threads.
    virtual void Report() = 0;

  protected:
    ~Client() = default;
  };

  static constexpr uint32_t kPollMilliseconds = 50;

  ReadAhead() = default;
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts serving `client`, and the thread if it is not running. Throws
  // (std::bad_alloc, std::system_error) with nothing changed.
  void Add(Client* client);
  // Returns once the thread no longer touches `client` and never will; ends
  // the thread when no client is left.
  void Remove(Client* client);
  // A client has room: the thread looks at once if it sleeps.
  void Wake();

private:
  void Run();

  std::mutex lifecycle_; // one Add or Remove at a time; held while the thread ends
  std::mutex lock_;      // guards the fields below; never held across a fill step
  std::condition_variable released_;
  std::vector<Client*> clients_;
  Client* current_ = nullptr; // the client of the fill step running
  bool stop_ = false;
  std::thread thread_;

  std::atomic<bool> sleeping_{false};
  WakeSignal signal_;
};

} // namespace decoder_library

#endif
