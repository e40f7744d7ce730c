// The contract functions the module imports. Each asks the harness whether a
// failure is scripted for it, runs, and appends its journal line (formatted
// only while the journal is on). Nothing thrown inside leaves a call.
#include <cinttypes>
#include <cstring>

#include "decoder_contract.h"
#include "decoder_control.h"
#include "decoder_stream.h"
#include "harness/boundary.h"
#include "harness/harness.h"
#include "library_state.h"
#include "read_ahead_setting.h"

using decoder_library::DecoderStream;
using decoder_library::TheLibrary;
using harness::RunCall;

namespace {

constexpr uint32_t kFlagMono = 0x2;
constexpr uint32_t kFlagSoftware = 0x10;
constexpr uint32_t kFlagDecode = 0x200000;

// "ptr" or "null", as the journal writes pointers.
const char* PointerText(const void* pointer) { return pointer != nullptr ? "ptr" : "null"; }

// We deliver decoded 16-bit mono only: decode and mono must be asked for and
// software is implied. Any other flag (float samples, say) asks for what we
// cannot deliver, and is refused rather than ignored.
bool FlagsSupported(uint32_t flags) {
  return (flags & ~kFlagSoftware) == (kFlagDecode | kFlagMono);
}

DECODER_HANDLE CreateStream(DECODER_BOOL inMemory, const void* file, uint64_t offset,
                            uint64_t length, uint32_t flags) {
  if (inMemory != 0 || file == nullptr || offset != 0 || length != 0 || !FlagsSupported(flags))
    return 0;
  const char* path = static_cast<const char*>(file);
  std::unique_ptr<DecoderStream> stream = DecoderStream::CreateWithOwnReadAhead(
      decoder_library::OpenAudioSource(path), decoder_library::ReadAheadMilliseconds(),
      decoder_library::WaitForData() ? DecoderStream::ShortRead::kWaitForTheRest
                                     : DecoderStream::ShortRead::kGiveWhatIsHeld,
      path);
  if (stream == nullptr) return 0;
  DecoderStream* const created = stream.get();
  const DECODER_HANDLE handle = TheLibrary().Add(std::move(stream));
  if (handle != 0) created->SetHandle(handle);
  return handle;
}

} // namespace

extern "C" {

DECODER_BOOL AUDIO_CALL BASS_SetConfig(uint32_t option, uint32_t value) {
  const DECODER_BOOL result = RunCall("BASS_SetConfig", DECODER_BOOL{0},
                                      [&] { return option == DECODER_CONFIG_UPDATE_PERIOD; });
  harness_journal_printf("BASS_SetConfig(%" PRIu32 ", %" PRIu32 ") = %" PRId32, option, value,
                         result);
  return result;
}

// The device, rate and flags name an output device; this library plays
// nothing, so any are accepted.
DECODER_BOOL AUDIO_CALL BASS_Init(int32_t device, uint32_t rate, uint32_t flags, void* window,
                                  const void* classId) {
  const DECODER_BOOL result =
      RunCall("BASS_Init", DECODER_BOOL{0}, [] { return TheLibrary().Initialise(); });
  harness_journal_printf("BASS_Init(%" PRId32 ", %" PRIu32 ", %" PRIu32 ", %s, %s) = %" PRId32,
                         device, rate, flags, PointerText(window), PointerText(classId), result);
  return result;
}

// Frees every stream, also those opened without BASS_Init; the result tells
// whether the library was initialised.
DECODER_BOOL AUDIO_CALL BASS_Free(void) {
  const DECODER_BOOL result = RunCall("BASS_Free", DECODER_BOOL{0}, [] {
    TheLibrary().RemoveAll();
    return TheLibrary().Uninitialise();
  });
  harness_journal_printf("BASS_Free() = %" PRId32, result);
  return result;
}

DECODER_HANDLE AUDIO_CALL BASS_StreamCreateFile(DECODER_BOOL inMemory, const void* file,
                                                uint64_t offset, uint64_t length, uint32_t flags) {
  const DECODER_HANDLE result = RunCall("BASS_StreamCreateFile", DECODER_HANDLE{0}, [&] {
    return CreateStream(inMemory, file, offset, length, flags);
  });
  const char* const format = "BASS_StreamCreateFile(%" PRId32 ", %s%s%s, %" PRIu64 ", %" PRIu64
                             ", %" PRIu32 ") = %" PRIu32;
  if (inMemory == 0 && file != nullptr)
    harness_journal_printf(format, inMemory, "\"", static_cast<const char*>(file), "\"", offset,
                           length, flags, result);
  else
    harness_journal_printf(format, inMemory, PointerText(file), "", "", offset, length, flags,
                           result);
  return result;
}

DECODER_BOOL AUDIO_CALL BASS_StreamFree(DECODER_HANDLE stream) {
  const DECODER_BOOL result =
      RunCall("BASS_StreamFree", DECODER_BOOL{0}, [stream] { return TheLibrary().Remove(stream); });
  harness_journal_printf("BASS_StreamFree(%" PRIu32 ") = %" PRId32, stream, result);
  return result;
}

// Bytes of the delivered 16-bit mono samples; an odd position means the
// sample it falls in. Not real-time: a seek may open the file's decoder
// afresh. A position the reader cannot reach leaves the stream with no data.
DECODER_BOOL AUDIO_CALL BASS_ChannelSetPosition(DECODER_HANDLE stream, uint64_t position,
                                                uint32_t mode) {
  const DECODER_BOOL result = RunCall("BASS_ChannelSetPosition", DECODER_BOOL{0}, [&] {
    if (mode != DECODER_POSITION_BYTES) return false;
    decoder_library::LibraryState::Found found = TheLibrary().Find(stream);
    return found && found->Seek(position / 2);
  });
  harness_journal_printf("BASS_ChannelSetPosition(%" PRIu32 ", %" PRIu64 ", %" PRIu32
                         ") = %" PRId32,
                         stream, position, mode, result);
  return result;
}

DECODER_BOOL AUDIO_CALL BASS_ChannelGetInfo(DECODER_HANDLE stream, void* info) {
  const DECODER_BOOL result = RunCall("BASS_ChannelGetInfo", DECODER_BOOL{0}, [&] {
    if (info == nullptr) return false;
    decoder_library::LibraryState::Found found = TheLibrary().Find(stream);
    if (!found) return false;
    const DECODER_STREAM_INFO record = {found->Rate(), 1, 16, found->SourceChannels()};
    std::memcpy(info, &record, sizeof record);
    return true;
  });
  harness_journal_printf("BASS_ChannelGetInfo(%" PRIu32 ", %s) = %" PRId32, stream,
                         PointerText(info), result);
  return result;
}

// Called from the ASIO library's thread. Real-time safe unless the stream
// decodes on the caller's thread (README.md): 1 while the file has data
// left, also while the read-ahead is behind.
uint32_t AUDIO_CALL BASS_ChannelIsActive(DECODER_HANDLE stream) {
  const uint32_t result = RunCall("BASS_ChannelIsActive", uint32_t{0}, [stream] {
    decoder_library::LibraryState::Found found = TheLibrary().Find(stream);
    return found && found->HasData() ? DECODER_ACTIVE_PLAYING : 0;
  });
  harness_journal_printf("BASS_ChannelIsActive(%" PRIu32 ") = %" PRIu32, stream, result);
  return result;
}

// Called from the ASIO library's thread. Real-time safe unless the stream
// decodes on the caller's thread (README.md): copies what the stream has
// decoded ahead, a short count or 0 while the read-ahead is behind, and
// allocates nothing. A scripted failure consumes no data.
uint32_t AUDIO_CALL BASS_ChannelGetData(DECODER_HANDLE stream, void* buffer, uint32_t length) {
  const uint32_t result = RunCall("BASS_ChannelGetData", uint32_t{DECODER_DATA_ERROR}, [&] {
    if (buffer == nullptr) return DECODER_DATA_ERROR;
    decoder_library::LibraryState::Found found = TheLibrary().Find(stream);
    if (!found) return DECODER_DATA_ERROR;
    const uint32_t written = found->Read(buffer, length);
    // Nothing written and data left: the buffer holds less than a sample.
    return written > 0 || found->HasData() ? written : DECODER_DATA_ERROR;
  });
  harness_journal_printf("BASS_ChannelGetData(%" PRIu32 ", %s, %" PRIu32 ") = %" PRIu32, stream,
                         PointerText(buffer), length, result);
  return result;
}

} // extern "C"
