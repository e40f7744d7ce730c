// What a stream's worker thread knows of itself: the stream it serves, for
// its whole life, so that a close on any thread can ask whether it runs on
// that worker without reading the thread handle the stream's owner writes;
// and whether it is to destroy that stream as it ends, because the block was
// closed from inside one of the stream's own callbacks, when nobody else can.
//
// Threads: the worker marks itself and ends; Serves is asked from any thread
// and reads only the caller's own mark.
#ifndef MODULE_WORKER_MARK_H
#define MODULE_WORKER_MARK_H

namespace module {

template <typename Stream> class WorkerMark {
public:
  // The worker, as it starts: it serves `stream` from now on.
  static void Begin(const Stream* stream) { served = stream; }

  // Any thread: the caller is the worker of `stream`.
  static bool Serves(const Stream* stream) { return served == stream; }

  // The worker of `stream`, from inside one of its callbacks: the stream is
  // destroyed as the worker ends.
  static void DestroyWhenWorkerEnds(Stream* stream) {
    if (Serves(stream)) {
      orphan = stream;
    }
  }

  // The worker, as it ends: destroys the stream when asked to, still marked
  // as its worker, so that the destructor lets go of the thread rather than
  // wait for it.
  static void End() {
    if (Stream* stream = orphan) {
      orphan = nullptr;
      delete stream;
    }
    served = nullptr;
  }

private:
  static inline thread_local const Stream* served = nullptr;
  static inline thread_local Stream* orphan = nullptr;
};

} // namespace module

#endif
