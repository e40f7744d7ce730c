// The calling convention and export marker of the two audio libraries.
#ifndef AUDIO_LIBRARY_CALL_H
#define AUDIO_LIBRARY_CALL_H

#if defined(_WIN32)
#define AUDIO_CALL __stdcall
#else
#define AUDIO_CALL
#endif

// Defined only while building a library that implements a contract.
#if defined(AUDIO_LIBRARY_EXPORTS)
#if defined(_WIN32)
#define AUDIO_EXPORT __declspec(dllexport)
#else
#define AUDIO_EXPORT __attribute__((visibility("default")))
#endif
#else
#define AUDIO_EXPORT
#endif

#endif
