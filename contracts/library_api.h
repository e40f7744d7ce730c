// The calling conventions and symbol markers of our libraries' C interfaces,
// defined once for every library behind a seam and every control interface.
//
// AUDIO_CALL     the audio-library contracts' convention (__stdcall on Win32)
// LIBRARY_CALL   the control interfaces' convention (__cdecl on Win32)
// LIBRARY_EXPORT a function a library defines and exports
// LIBRARY_IMPORT the same function as its users see it
// AUDIO_EXPORT   a contract function: exported while building a library that
//                implements a contract (AUDIO_LIBRARY_EXPORTS), plain for callers
#ifndef CONTRACTS_LIBRARY_API_H
#define CONTRACTS_LIBRARY_API_H

#if defined(_WIN32)
#define AUDIO_CALL __stdcall
#define LIBRARY_CALL __cdecl
#define LIBRARY_EXPORT __declspec(dllexport)
#define LIBRARY_IMPORT __declspec(dllimport)
#else
#define AUDIO_CALL
#define LIBRARY_CALL
#define LIBRARY_EXPORT __attribute__((visibility("default")))
#define LIBRARY_IMPORT __attribute__((visibility("default")))
#endif

#if defined(AUDIO_LIBRARY_EXPORTS)
#define AUDIO_EXPORT LIBRARY_EXPORT
#else
#define AUDIO_EXPORT
#endif

#endif
