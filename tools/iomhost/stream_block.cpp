/*
 * Fills a stream block and hands its address, with the driver's context, to the module's open,
 * attach and close functions.
 */
#include "stream_block.h"

#include <cstring>

namespace iomhost {

StreamBlock::StreamBlock(IOM_DRIVER* driver, int32_t kind, int16_t channel, uint32_t userData,
                         IOM_DATA_CALLBACK dataCallback, IOM_EVENT_CALLBACK eventCallback)
    : driver_(driver) {
  // Fields not set below stay zero, the callbacks among them when userData is 0.
  std::memset(&block_, 0, sizeof block_);
  block_.kind = kind;
  block_.channel = channel;
  block_.userData = userData;
  block_.moduleStream = nullptr;
  if (userData != 0) {
    block_.dataCallback = dataCallback;
    block_.eventCallback = eventCallback;
  }
}

StreamBlock::~StreamBlock() { Close(); }

int32_t StreamBlock::Open() { return driver_->pfnOpenStream(driver_->driverContext, &block_); }

int32_t StreamBlock::Attach() { return driver_->pfnAttachStream(driver_->driverContext, &block_); }

void StreamBlock::Close() {
  // A non-null moduleStream marks an open stream, so the destructor does nothing after an explicit
  // Close.
  if (block_.moduleStream == nullptr) return;
  driver_->pfnCloseStream(driver_->driverContext, &block_);
  // The module may leave its pointer in the block; the block is ours again.
  block_.moduleStream = nullptr;
}

} // namespace iomhost
