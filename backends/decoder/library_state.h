// The library's state: its open streams by handle, and whether BASS_Init
// has initialised it. Streams are shared with the calls using them, so a
// stream freed (by BASS_StreamFree of its handle or by BASS_Free) while
// another thread reads it lives until that read returns.
//
// Threads: any thread. One short lock guards the table; no stream is
// decoded, opened or closed while it is held.
#ifndef BACKENDS_DECODER_LIBRARY_STATE_H
#define BACKENDS_DECODER_LIBRARY_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "decoder_stream.h"
#include "read_ahead.h"

namespace decoder_library {

class LibraryState {
public:
  // A new handle, never given out before; 0 when all 2^32 - 1 are used up.
  // Throws std::bad_alloc when the table cannot take the stream.
  uint32_t Add(std::shared_ptr<DecoderStream> stream);
  // Null for 0, a freed handle or one never given out.
  std::shared_ptr<DecoderStream> Find(uint32_t handle);
  bool Remove(uint32_t handle);
  void RemoveAll();
  int32_t Count();

  // false when already initialised.
  bool Initialise();
  // false when not initialised.
  bool Uninitialise();
  bool Initialised();

private:
  std::mutex lock_;
  std::map<uint32_t, std::shared_ptr<DecoderStream>> streams_;
  uint32_t lastHandle_ = 0;
  bool initialised_ = false;
};

// The one state of the library, never destroyed: calls may come during exit.
LibraryState& TheLibrary();
// The library's one read-ahead thread, shared by every stream; never
// destroyed, for the same reason (its thread ends with the last stream).
ReadAhead& TheReadAhead();

} // namespace decoder_library

#endif
