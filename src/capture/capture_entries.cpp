// The per-stream entries of a capture stream. Each holds the module state,
// applies the entry rule and hands the parameter block to the CAsioInput in
// the block.
#include "capture/capture_entries.h"

#include "capture/capture_stream.h"
#include "module/stream_entry.h"

namespace capture {
namespace {

int32_t IOM_CALL SetParams(IOM_STREAM* block, const IOM_STREAM_PARAMS* params) {
  return module::WithStream<CAsioInput>(
      block, [params](CAsioInput& stream) { return stream.SetParams(params); });
}

int32_t IOM_CALL GetInfo(IOM_STREAM* block, IOM_STREAM_PARAMS* params) {
  return module::WithStream<CAsioInput>(
      block, [params](CAsioInput& stream) { return stream.GetInfo(params); });
}

} // namespace

void InstallEntries(IOM_STREAM* block) {
  block->pfnSetParams = SetParams;
  block->pfnGetInfo = GetInfo;
}

} // namespace capture
