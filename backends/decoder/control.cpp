// The control interface of decoder_control.h. Nothing thrown inside leaves a
// call.
#include "audio_source.h"
#include "decoder_control.h"
#include "harness/boundary.h"
#include "harness/harness.h"
#include "library_state.h"
#include "read_ahead_setting.h"

using decoder_library::TheLibrary;
using harness::AtBoundary;

extern "C" {

int32_t DECODER_CALL decoder_open_streams(void) {
  return AtBoundary(int32_t{0}, [] { return TheLibrary().Count(); });
}

int32_t DECODER_CALL decoder_initialised(void) {
  return AtBoundary(int32_t{0}, [] { return TheLibrary().Initialised(); });
}

void DECODER_CALL decoder_reset(void) {
  AtBoundary([] {
    // Goes to the library directly rather than through BASS_Free, so a failure scripted for that
    // call cannot skip the cleanup.
    TheLibrary().RemoveAll();
    TheLibrary().Uninitialise();
  });
  // Outside the boundary call, so the harness is reset even when freeing the streams threw.
  harness_reset();
}

const char* DECODER_CALL decoder_reader(void) {
  return AtBoundary(static_cast<const char*>(""),
                    [] { return decoder_library::AudioSourceReaderName(); });
}

uint32_t DECODER_CALL decoder_read_ahead_ms(void) {
  // 0 is also the result when the lookup throws, the same value as no read-ahead.
  return AtBoundary(uint32_t{0}, [] { return decoder_library::ReadAheadMilliseconds(); });
}

int32_t DECODER_CALL decoder_waits_for_data(void) {
  // Streams already open keep the mode they were created with.
  return AtBoundary(int32_t{0}, [] { return decoder_library::WaitForData() ? 1 : 0; });
}

} // extern "C"
