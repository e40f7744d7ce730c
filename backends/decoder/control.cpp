#include "audio_source.h"
#include "decoder_control.h"
#include "harness/harness.h"
#include "library_state.h"

using decoder_library::TheLibrary;

extern "C" {

int32_t DECODER_CALL decoder_open_streams(void) { return TheLibrary().Count(); }

int32_t DECODER_CALL decoder_initialised(void) { return TheLibrary().Initialised() ? 1 : 0; }

void DECODER_CALL decoder_reset(void) {
  TheLibrary().RemoveAll();
  TheLibrary().Uninitialise();
  harness_journal_clear();
  harness_fault_clear_all();
}

const char* DECODER_CALL decoder_reader(void) { return decoder_library::AudioSourceReaderName(); }

} // extern "C"
