// The contract functions the module imports. Each asks the harness whether a
// failure is scripted for it, runs, and appends its journal line.
#include <cinttypes>
#include <cstring>

#include "decoder_contract.h"
#include "decoder_control.h"
#include "decoder_stream.h"
#include "harness/harness.h"
#include "journal_line.h"
#include "library_state.h"

using decoder_library::DecoderStream;
using decoder_library::JournalLine;
using decoder_library::PointerText;
using decoder_library::TheLibrary;

namespace {

constexpr uint32_t kFlagMono = 0x2;
constexpr uint32_t kFlagSoftware = 0x10;
constexpr uint32_t kFlagDecode = 0x200000;

// We deliver decoded 16-bit mono only: decode and mono must be asked for and
// software is implied. Any other flag (float samples, say) asks for what we
// cannot deliver, and is refused rather than ignored.
bool FlagsSupported(uint32_t flags) { return (flags & ~kFlagSoftware) == (kFlagDecode | kFlagMono); }

DECODER_HANDLE CreateStream(DECODER_BOOL inMemory, const void* file, uint64_t offset, uint64_t length,
                            uint32_t flags) {
  if (inMemory != 0 || file == nullptr || offset != 0 || length != 0 || !FlagsSupported(flags)) return 0;
  std::shared_ptr<DecoderStream> stream = DecoderStream::Open(static_cast<const char*>(file));
  return stream != nullptr ? TheLibrary().Add(std::move(stream)) : 0;
}

} // namespace

extern "C" {

DECODER_BOOL AUDIO_CALL BASS_SetConfig(uint32_t option, uint32_t value) {
  DECODER_BOOL result = 0;
  if (!harness_fault_take("BASS_SetConfig")) result = option == DECODER_CONFIG_UPDATE_PERIOD;
  JournalLine("BASS_SetConfig(%" PRIu32 ", %" PRIu32 ") = %" PRId32, option, value, result);
  return result;
}

// The device, rate and flags name an output device; this library plays
// nothing, so any are accepted.
DECODER_BOOL AUDIO_CALL BASS_Init(int32_t device, uint32_t rate, uint32_t flags, void* window,
                                  const void* classId) {
  DECODER_BOOL result = 0;
  if (!harness_fault_take("BASS_Init")) result = TheLibrary().Initialise();
  JournalLine("BASS_Init(%" PRId32 ", %" PRIu32 ", %" PRIu32 ", %s, %s) = %" PRId32, device, rate, flags,
              PointerText(window), PointerText(classId), result);
  return result;
}

// Frees every stream, also those opened without BASS_Init; the result tells
// whether the library was initialised.
DECODER_BOOL AUDIO_CALL BASS_Free(void) {
  DECODER_BOOL result = 0;
  if (!harness_fault_take("BASS_Free")) {
    TheLibrary().RemoveAll();
    result = TheLibrary().Uninitialise();
  }
  JournalLine("BASS_Free() = %" PRId32, result);
  return result;
}

DECODER_HANDLE AUDIO_CALL BASS_StreamCreateFile(DECODER_BOOL inMemory, const void* file, uint64_t offset,
                                                uint64_t length, uint32_t flags) {
  DECODER_HANDLE result = 0;
  if (!harness_fault_take("BASS_StreamCreateFile")) result = CreateStream(inMemory, file, offset, length, flags);
  const char* const format = "BASS_StreamCreateFile(%" PRId32 ", %s%s%s, %" PRIu64 ", %" PRIu64 ", %" PRIu32
                             ") = %" PRIu32;
  if (inMemory == 0 && file != nullptr)
    JournalLine(format, inMemory, "\"", static_cast<const char*>(file), "\"", offset, length, flags, result);
  else
    JournalLine(format, inMemory, PointerText(file), "", "", offset, length, flags, result);
  return result;
}

DECODER_BOOL AUDIO_CALL BASS_StreamFree(DECODER_HANDLE stream) {
  DECODER_BOOL result = 0;
  if (!harness_fault_take("BASS_StreamFree")) result = TheLibrary().Remove(stream);
  JournalLine("BASS_StreamFree(%" PRIu32 ") = %" PRId32, stream, result);
  return result;
}

// Bytes of the delivered 16-bit mono samples; an odd position means the
// sample it falls in. Not real-time: a seek may open the file's decoder
// afresh. A position the reader cannot reach leaves the stream with no data.
DECODER_BOOL AUDIO_CALL BASS_ChannelSetPosition(DECODER_HANDLE stream, uint64_t position, uint32_t mode) {
  DECODER_BOOL result = 0;
  if (!harness_fault_take("BASS_ChannelSetPosition") && mode == DECODER_POSITION_BYTES) {
    std::shared_ptr<DecoderStream> found = TheLibrary().Find(stream);
    result = found != nullptr && found->Seek(position / 2);
  }
  JournalLine("BASS_ChannelSetPosition(%" PRIu32 ", %" PRIu64 ", %" PRIu32 ") = %" PRId32, stream, position,
              mode, result);
  return result;
}

DECODER_BOOL AUDIO_CALL BASS_ChannelGetInfo(DECODER_HANDLE stream, void* info) {
  DECODER_BOOL result = 0;
  if (!harness_fault_take("BASS_ChannelGetInfo") && info != nullptr) {
    std::shared_ptr<DecoderStream> found = TheLibrary().Find(stream);
    if (found != nullptr) {
      const DECODER_STREAM_INFO record = {found->Rate(), 1, 16, found->SourceChannels()};
      std::memcpy(info, &record, sizeof record);
      result = 1;
    }
  }
  JournalLine("BASS_ChannelGetInfo(%" PRIu32 ", %s) = %" PRId32, stream, PointerText(info), result);
  return result;
}

// Real-time safe: called from the ASIO library's thread. May decode ahead.
uint32_t AUDIO_CALL BASS_ChannelIsActive(DECODER_HANDLE stream) {
  uint32_t result = 0;
  if (!harness_fault_take("BASS_ChannelIsActive")) {
    std::shared_ptr<DecoderStream> found = TheLibrary().Find(stream);
    if (found != nullptr && found->HasData()) result = DECODER_ACTIVE_PLAYING;
  }
  JournalLine("BASS_ChannelIsActive(%" PRIu32 ") = %" PRIu32, stream, result);
  return result;
}

// Real-time safe: called from the ASIO library's thread; decodes into
// `buffer` and allocates nothing. A scripted failure consumes no data.
uint32_t AUDIO_CALL BASS_ChannelGetData(DECODER_HANDLE stream, void* buffer, uint32_t length) {
  uint32_t result = DECODER_DATA_ERROR;
  if (!harness_fault_take("BASS_ChannelGetData") && buffer != nullptr) {
    std::shared_ptr<DecoderStream> found = TheLibrary().Find(stream);
    if (found != nullptr) {
      const uint32_t written = found->Read(buffer, length);
      // Nothing written and data left: the buffer holds less than a sample.
      if (written > 0 || found->HasData()) result = written;
    }
  }
  JournalLine("BASS_ChannelGetData(%" PRIu32 ", %s, %" PRIu32 ") = %" PRIu32, stream, PointerText(buffer), length,
              result);
  return result;
}

} // extern "C"
