// A host-owned stream block (IOM_STREAM) and the module's stream in it, from
// pfnOpenStream to pfnCloseStream. The module keeps the block's address, so
// the block never moves: the object is neither copied nor moved.
#ifndef IOMHOST_SESSION_STREAM_BLOCK_H
#define IOMHOST_SESSION_STREAM_BLOCK_H

#include <cstdint>

#include <iom/iom.h>

namespace iomhost {

// IOM_STREAM.kind: iom.h names capture; any other value is playback.
enum class StreamKind : int32_t { kCapture = IOM_STREAM_CAPTURE, kPlayback = 1 };

// Main thread only.
class StreamBlock {
public:
  // With userData 0 (no context slot was free) no callback is set, and the
  // module calls none.
  StreamBlock(IOM_DRIVER* driver, StreamKind kind, int16_t channel, uint32_t userData,
              IOM_DATA_CALLBACK dataCallback, IOM_EVENT_CALLBACK eventCallback);
  // Closes the stream when it is open; the host stops all streams first.
  ~StreamBlock();
  StreamBlock(const StreamBlock&) = delete;
  StreamBlock& operator=(const StreamBlock&) = delete;

  // pfnOpenStream and pfnAttachStream: kExitOk, else the module's refusal is
  // printed and kExitFailed returned.
  int Open();
  int Attach();
  void Close();
  IOM_STREAM* Block() { return &block_; }

private:
  // "capture" or "playback", for messages.
  const char* KindName() const;

  IOM_DRIVER* driver_;
  IOM_STREAM block_;
};

} // namespace iomhost

#endif
