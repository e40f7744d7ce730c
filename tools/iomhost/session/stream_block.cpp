/*
 * Wraps the driver's open, attach and close calls around one block that the host owns. The
 * constructor fills in the host's fields, and Open passes the block's address to the module. The
 * moduleStream field doubles as the open flag: Close does nothing while it is null, so an explicit
 * Close followed by the destructor closes the stream once.
 */
#include "session/stream_block.h"

#include <cstring>
#include <string>

#include "terminal/exit_codes.h"
#include "terminal/report.h"
#include "terminal/status_text.h"

namespace iomhost {

StreamBlock::StreamBlock(IOM_DRIVER* driver, StreamKind kind, int16_t channel, uint32_t userData,
                         IOM_DATA_CALLBACK dataCallback, IOM_EVENT_CALLBACK eventCallback)
    : driver_(driver) {
  // Zeroing leaves the callbacks null when userData is 0, and the play operations null until the
  // module sets them, which Player::SetSource tests.
  std::memset(&block_, 0, sizeof block_);
  block_.kind = static_cast<int32_t>(kind);
  block_.channel = channel;
  block_.userData = userData;
  block_.moduleStream = nullptr;
  if (userData != 0) {
    block_.dataCallback = dataCallback;
    block_.eventCallback = eventCallback;
  }
}

StreamBlock::~StreamBlock() { Close(); }

int StreamBlock::Open() {
  const int32_t status = driver_->pfnOpenStream(driver_->driverContext, &block_);
  if (status == IOM_OK) return kExitOk;
  return Fail(kExitFailed, std::string("the module could not open a ") + KindName() +
                               " stream: " + StatusText(status));
}

int StreamBlock::Attach() {
  const int32_t status = driver_->pfnAttachStream(driver_->driverContext, &block_);
  if (status == IOM_OK) return kExitOk;
  return Fail(kExitFailed, std::string("the module could not attach the ") + KindName() +
                               " stream: " + StatusText(status));
}

void StreamBlock::Close() {
  if (block_.moduleStream == nullptr) return;
  // The driver must still be loaded here, so a StreamBlock has to be destroyed before the Session
  // whose driver it points to.
  driver_->pfnCloseStream(driver_->driverContext, &block_);
  // The module may leave its pointer in the block; the block is ours again.
  block_.moduleStream = nullptr;
}

const char* StreamBlock::KindName() const {
  return block_.kind == IOM_STREAM_CAPTURE ? "capture" : "playback";
}

} // namespace iomhost
