// One line of the harness journal per contract call, formatted as printf does.
//
// Threads: any thread. Real-time callers: formats on the stack; only a line
// longer than 512 bytes (a long path, never a real-time call) allocates.
#ifndef BACKENDS_DECODER_JOURNAL_LINE_H
#define BACKENDS_DECODER_JOURNAL_LINE_H

namespace decoder_library {

void JournalLine(const char* format, ...);

// "ptr" or "null", as the journal writes pointers.
inline const char* PointerText(const void* pointer) { return pointer != nullptr ? "ptr" : "null"; }

} // namespace decoder_library

#endif
