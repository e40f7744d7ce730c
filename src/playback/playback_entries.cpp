// The per-stream entries of a playback stream. Each applies the entry rule and
// hands its argument to the CAsioOutput in the block; all but pfnGetSource
// hold the module state for their whole run, waits and callbacks included.
#include "playback/playback_entries.h"

#include "module/stream_entry.h"
#include "playback/playback_stream.h"

namespace playback {
namespace {

// Serves both unsupported slots.
int32_t IOM_CALL Unsupported(IOM_STREAM* block) {
  return module::WithStream<CAsioOutput>(block, [](CAsioOutput&) { return IOM_E_NOTSUPPORTED; });
}

int32_t IOM_CALL GetSource(IOM_STREAM* block, char* destination) {
  return module::WithStreamUnguarded<CAsioOutput>(
      block, [destination](CAsioOutput& stream) { return stream.GetSource(destination); });
}

int32_t IOM_CALL SetSource(IOM_STREAM* block, const char* path) {
  return module::WithStream<CAsioOutput>(
      block, [path](CAsioOutput& stream) { return stream.SetSource(path); });
}

int32_t IOM_CALL SetParams(IOM_STREAM* block, const IOM_STREAM_PARAMS* params) {
  return module::WithStream<CAsioOutput>(
      block, [params](CAsioOutput& stream) { return stream.SetParams(params); });
}

int32_t IOM_CALL GetInfo(IOM_STREAM* block, IOM_STREAM_PARAMS* params) {
  return module::WithStream<CAsioOutput>(
      block, [params](CAsioOutput& stream) { return stream.GetInfo(params); });
}

int32_t IOM_CALL Play(IOM_STREAM* block, int32_t noWait) {
  return module::WithStream<CAsioOutput>(
      block, [noWait](CAsioOutput& stream) { return stream.Play(noWait); });
}

int32_t IOM_CALL Stop(IOM_STREAM* block) {
  return module::WithStream<CAsioOutput>(block, [](CAsioOutput& stream) {
    stream.Stop();
    return IOM_OK;
  });
}

} // namespace

void InstallEntries(IOM_STREAM* block) {
  block->pfnUnsupportedA = Unsupported;
  block->pfnGetSource = GetSource;
  block->pfnSetSource = SetSource;
  block->pfnSetParams = SetParams;
  block->pfnGetInfo = GetInfo;
  block->pfnUnsupportedB = Unsupported;
  block->pfnPlay = Play;
  block->pfnStop = Stop;
}

} // namespace playback
