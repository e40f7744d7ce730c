// A playback stream: a decoded file played on one ASIO output channel at the
// file's own rate whenever the host asks, each finished play reported to the
// host's eventCallback.
//
// Threads: host threads call everything public; Start and Halt come from
// StartAll and StopAll under the driver's lock. The stream's worker thread
// carries out every play and reload; the ASIO library's thread runs the feed.
//
// Locks, never nested but for the block binding's, which is taken last:
// - `lock` guards decoderStream and playing between the worker and the feed.
//   The feed only ever tries it, so the ASIO thread never waits on a reload.
// - `requestLock` guards what host threads and the worker exchange besides the
//   events and the play tickets (which lock themselves): the path, and the
//   callback with its user value. It is held only for a few copies.
#ifndef PLAYBACK_PLAYBACK_STREAM_H
#define PLAYBACK_PLAYBACK_STREAM_H

#include <atomic>
#include <cstdint>

#include <iom/iom.h>

#include "audio/asio.h"
#include "audio/decoder.h"
#include "module/block_binding.h"
#include "platform/platform.h"
#include "playback/play_tickets.h"

class CAsioOutput {
public:
  CAsioOutput();
  virtual ~CAsioOutput();
  CAsioOutput(const CAsioOutput&) = delete;
  CAsioOutput& operator=(const CAsioOutput&) = delete;

  // IOM_E_INVALIDARG without a block; IOM_E_NOMEMORY when the stream's own
  // events could not be made.
  int32_t Bind(IOM_STREAM* block);
  int32_t SetSource(const char* path);
  int32_t GetSource(char* destination);
  int32_t SetParams(const IOM_STREAM_PARAMS* params);
  int32_t GetInfo(IOM_STREAM_PARAMS* params);
  int32_t Play(int32_t noWait);
  int32_t Stop();
  int32_t Start();
  int32_t Halt();
  bool OnWorkerThread() const; // the caller is this stream's worker

  // The host has closed the block: from now on the stream neither reads nor
  // writes it, reports nothing once a report in progress has returned, and
  // its worker ends without serving the plays still pending. Any thread, the
  // stream's own worker included (a close from inside its report).
  void Unbind();
  // Called on the stream's own worker, from inside its report, after Unbind:
  // the worker destroys the stream as it ends.
  void DestroyWhenWorkerEnds();

private:
  static constexpr size_t kPathBytes = IOM_MAX_SOURCE_PATH + 1;

  // Positions in `events`.
  enum EventIndex {
    playEvent,
    loadEvent,
    quitEvent,
    stopEvent,
    exitedEvent,
    startedEvent,
    endEvent,
    eventCount
  };

  // Host threads.
  void RequestLoad();
  bool LaunchWorker();
  void EnableChannel();
  void StopWorker();
  void ReapWorker();

  // Worker thread (playback_worker.cpp).
  static unsigned WorkerProc(void* argument);
  void RunWorker();
  void CarryOutPlay();
  void Reload();
  void Rewind(); // caller holds `lock`
  bool InLaunchSession() const;
  void FinishPlay(uint64_t served);
  // Copies sourcePath into openPath under requestLock. The worker, or a host
  // thread while no worker exists.
  void SnapshotPath();
  enum class SourceLoad { kFreeOnly, kFreeAndOpen };
  // Frees the decoder stream and, for kFreeAndOpen, opens openPath. Caller
  // holds `lock`, or no worker exists. 1 when a decoder stream results or
  // only freeing was asked.
  int32_t LoadSource(SourceLoad load);

  // Any thread, outside every lock: a report to the host's current callback,
  // marked as this stream's for as long as it runs. Nothing of the stream is
  // touched once the host has been called: the report may close the block.
  void Report();
  bool InOwnReport() const; // the caller is inside one of this stream's reports
  // From inside one of the stream's own reports: one more report once it
  // returns, unless the bound of deferred reports is reached (false).
  bool DeferReport() const;
  // From inside one of the stream's own reports, a play already deferred.
  bool DeferredPlayPending() const;
  // The block is closed: reports this thread is making of the stream end
  // with the one in progress.
  void EndReports() const;

  // ASIO library thread (playback_feed.cpp).
  static uint32_t AsioOutputProc(void* user, int32_t channel, void* buffer, uint32_t length);
  uint32_t Feed(int32_t channel, void* buffer, uint32_t length);

  module::BlockBinding binding;
  IOM_EVENT_CALLBACK callback;
  uint32_t userData = 0;
  char sourcePath[kPathBytes] = {};
  int32_t valueA = 2;
  int32_t valueB = 0;
  platform::CriticalSection lock;
  platform::Event events[eventCount];
  platform::Thread workerThread;
  decoder::Handle decoderStream = 0;
  int32_t playing = 0;

  platform::CriticalSection requestLock;
  playback::PlayTickets tickets;

  // The worker's copy of the path it opens; the host may rewrite sourcePath
  // meanwhile.
  char openPath[kPathBytes] = {};

  // Host threads only: the channel this stream enabled, so that a stream
  // closed before StopAll can take its procedure off it. It lapses when the
  // device is freed (StopAll frees it right after its halts), which drops
  // every channel: a later close leaves alone a channel another run may own.
  asio::EnabledChannel outputChannel{asio::Direction::kOutput};
  // The device session the channel was enabled in: at the launch, or again
  // by a StartAll after a rescan freed the device under the running worker.
  // Once the session has changed, the channel numbers the worker would pause
  // or unpause belong to another device.
  std::atomic<uint64_t> launchSession{0};
};

#endif
