// A host-owned stream block (IOM_STREAM) and the module's stream in it, from
// pfnOpenStream to pfnCloseStream. The module keeps the block's address, so
// the block never moves: the object is neither copied nor moved.
#ifndef IOMHOST_STREAM_BLOCK_H
#define IOMHOST_STREAM_BLOCK_H

#include <cstdint>

#include <iom/iom.h>

namespace iomhost {

// Main thread only.
class StreamBlock {
public:
  // `kind` is IOM_STREAM_CAPTURE or 1 for playback. With userData 0 (no
  // context slot was free) no callback is set, and the module calls none.
  StreamBlock(IOM_DRIVER* driver, int32_t kind, int16_t channel, uint32_t userData,
              IOM_DATA_CALLBACK dataCallback, IOM_EVENT_CALLBACK eventCallback);
  // Closes the stream when it is open; the host stops all streams first.
  ~StreamBlock();
  StreamBlock(const StreamBlock&) = delete;
  StreamBlock& operator=(const StreamBlock&) = delete;

  int32_t Open();
  int32_t Attach();
  void Close();
  IOM_STREAM* Block() { return &block_; }

private:
  IOM_DRIVER* driver_;
  IOM_STREAM block_;
};

} // namespace iomhost

#endif
