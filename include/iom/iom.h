/*
 * iom.h - the host interface of the ASIO IO module (qo_asio.iom).
 *
 * A host loads the module, calls GetTheDriver with an IOM_DRIVER whose
 * hostVersion is {0, 1}, and from then on reaches the module through the
 * thirteen driver slots and through the per-stream slots that the module
 * installs in each IOM_STREAM it opens.
 *
 * Records use the 32-bit x86 layout; every offset below is checked at compile
 * time on 32-bit builds. The x86_64 build keeps the same fields with natural
 * 8-byte pointers (a development variant of the interface).
 *
 * docs/HOST-API.md describes every call, field and rule for host authors.
 *
 * Threads: any host thread may call in. dataCallback runs on a capture
 * stream's worker thread, eventCallback on a playback stream's worker thread
 * (or inside pfnPlay when the stream has no worker). A callback must not call
 * pfnAttachStream, pfnDetachStream, pfnStartAll or pfnStopAll.
 */
#ifndef IOM_IOM_H
#define IOM_IOM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define IOM_CALL __cdecl
#else
#define IOM_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes: every failure is a whole multiple of 0x10000. */
#define IOM_OK ((int32_t)0)
#define IOM_E_FAIL ((int32_t)0x10000)
#define IOM_E_NOMEMORY ((int32_t)0x20000)
#define IOM_E_INVALIDARG ((int32_t)0x40000)
#define IOM_E_NODEVICE ((int32_t)0x50000)
#define IOM_E_VERSION ((int32_t)0x60000)
#define IOM_E_NOTSUPPORTED ((int32_t)0x70000)
#define IOM_E_TOOLONG ((int32_t)0x80000)

/* The one event code passed to eventCallback: a play has finished. Every
 * play pfnPlay accepts is reported exactly once, unless a close from inside
 * one of the stream's own callbacks ends its reports first; asks made before
 * the stream serves the first of them share one play and one report. A play
 * asked for from inside its own stream's report while the stream cannot serve
 * it (it has no worker, or StopAll or a close is halting it) is deferred: it
 * is reported after that report returns, never inside it. At most
 * IOM_DEFERRED_REPORT_LIMIT deferred reports follow any other report, one
 * after another; inside the last of them pfnPlay refuses with IOM_E_FAIL and
 * no report follows, so that a host that plays again from every report still
 * gets its pfnPlay back and lets StopAll return. */
#define IOM_EVENT_PLAY_DONE ((int32_t)0x10001)
#define IOM_DEFERRED_REPORT_LIMIT 16

/* IOM_STREAM.kind */
#define IOM_STREAM_CAPTURE 0 /* any other value: playback */

/* IOM_STREAM_PARAMS.validMask bits */
#define IOM_PARAM_VALUE_A 0x01
#define IOM_PARAM_VALUE_B 0x02
#define IOM_PARAM_INFO 0x08
#define IOM_PARAM_GAIN 0x10

/* IOM_DEVICE.kind values and their names */
#define IOM_DEVICE_KIND_INPUT 2
#define IOM_DEVICE_KIND_OUTPUT 4
static const char* const IOM_KIND_NAMES[5] = {"uknown", "pcm", "pcm", "proprietary", "file"};

#define IOM_MAX_CHANNEL_NAMES 64
#define IOM_MAX_SOURCE_PATH 512

typedef struct IOM_DEVICE IOM_DEVICE;
typedef struct IOM_STREAM IOM_STREAM;
typedef struct IOM_STREAM_PARAMS IOM_STREAM_PARAMS;

/* Host callbacks; their results are ignored. */
typedef int32_t(IOM_CALL* IOM_DATA_CALLBACK)(uint32_t userData, const void* buffer,
                                             int32_t byteCount);
typedef int32_t(IOM_CALL* IOM_EVENT_CALLBACK)(uint32_t userData, int32_t eventCode);

/* Driver slots; the first argument is driverContext, which the module ignores. */
typedef int32_t(IOM_CALL* IOM_PFN_RESERVED0)(void* driver);
typedef void(IOM_CALL* IOM_PFN_RESERVED1)(void* driver);
typedef int32_t(IOM_CALL* IOM_PFN_RESCAN_DEVICES)(void* driver);
typedef int32_t(IOM_CALL* IOM_PFN_GET_DEVICE_COUNT)(void* driver, int32_t* count);
typedef int32_t(IOM_CALL* IOM_PFN_GET_DEVICE)(void* driver, int32_t index, IOM_DEVICE* destination);
typedef int32_t(IOM_CALL* IOM_PFN_OPEN_STREAM)(void* driver, IOM_STREAM* block);
typedef void(IOM_CALL* IOM_PFN_CLOSE_STREAM)(void* driver, IOM_STREAM* block);
typedef int32_t(IOM_CALL* IOM_PFN_ATTACH_STREAM)(void* driver, IOM_STREAM* block);
typedef int32_t(IOM_CALL* IOM_PFN_DETACH_STREAM)(void* driver, IOM_STREAM* block);
typedef int32_t(IOM_CALL* IOM_PFN_START_ALL)(void* driver, int32_t unused);
typedef int32_t(IOM_CALL* IOM_PFN_STOP_ALL)(void* driver, int32_t unused);

/* Per-stream slots; the first argument is the stream block. */
typedef int32_t(IOM_CALL* IOM_PFN_UNSUPPORTED)(IOM_STREAM* block);
typedef int32_t(IOM_CALL* IOM_PFN_GET_SOURCE)(IOM_STREAM* block, char* destination /* 513 bytes */);
typedef int32_t(IOM_CALL* IOM_PFN_SET_SOURCE)(IOM_STREAM* block, const char* path);
typedef int32_t(IOM_CALL* IOM_PFN_SET_PARAMS)(IOM_STREAM* block, const IOM_STREAM_PARAMS* params);
typedef int32_t(IOM_CALL* IOM_PFN_GET_INFO)(IOM_STREAM* block, IOM_STREAM_PARAMS* params);
typedef int32_t(IOM_CALL* IOM_PFN_PLAY)(IOM_STREAM* block, int32_t noWait);
typedef int32_t(IOM_CALL* IOM_PFN_STOP)(IOM_STREAM* block);

/* The descriptor handed to GetTheDriver. The module writes nothing at or beyond
 * the end of the slots. */
typedef struct IOM_DRIVER {
  uint16_t hostVersion[2];   /* host: {0, 1} */
  uint16_t moduleVersion[2]; /* module: {0, 1} */
  char moduleGuid[36];       /* no terminating zero */
  char moduleName[64];
  uint8_t reserved108[4]; /* never touched by the module */
  int32_t attributeA;
  int32_t attributeB;
  void* driverContext;
  IOM_PFN_RESERVED0 pfnReserved0;
  IOM_PFN_RESERVED1 pfnReserved1;
  IOM_PFN_RESCAN_DEVICES pfnRescanDevices;
  IOM_PFN_GET_DEVICE_COUNT pfnGetInputDeviceCount;
  IOM_PFN_GET_DEVICE_COUNT pfnGetOutputDeviceCount;
  IOM_PFN_GET_DEVICE pfnGetInputDevice;
  IOM_PFN_GET_DEVICE pfnGetOutputDevice;
  IOM_PFN_OPEN_STREAM pfnOpenStream;
  IOM_PFN_CLOSE_STREAM pfnCloseStream;
  IOM_PFN_ATTACH_STREAM pfnAttachStream;
  IOM_PFN_DETACH_STREAM pfnDetachStream;
  IOM_PFN_START_ALL pfnStartAll;
  IOM_PFN_STOP_ALL pfnStopAll;
} IOM_DRIVER;

/* The host-owned stream block. The module touches only the named fields; the
 * reserved ranges belong to the host. */
struct IOM_STREAM {
  int32_t kind; /* IOM_STREAM_CAPTURE, or playback */
  uint8_t hostArea4[42];
  int16_t channel; /* ASIO channel, read afresh for every library call */
  uint8_t hostArea48[136];
  void* moduleStream; /* host sets 0 before pfnOpenStream */
  uint8_t hostArea188[4];
  uint32_t userData; /* first argument of both callbacks */
  uint8_t hostArea196[8];
  IOM_PFN_UNSUPPORTED pfnUnsupportedA;
  IOM_PFN_GET_SOURCE pfnGetSource;
  IOM_PFN_SET_SOURCE pfnSetSource;
  uint8_t hostArea216[8];
  IOM_PFN_SET_PARAMS pfnSetParams;
  IOM_PFN_GET_INFO pfnGetInfo;
  IOM_PFN_UNSUPPORTED pfnUnsupportedB;
  IOM_PFN_PLAY pfnPlay;
  IOM_PFN_STOP pfnStop;
  IOM_DATA_CALLBACK dataCallback;   /* capture; 0 for none */
  IOM_EVENT_CALLBACK eventCallback; /* playback; 0 for none */
};

/* The parameter block of pfnSetParams and pfnGetInfo. The module touches
 * nothing at or beyond offset 22. */
struct IOM_STREAM_PARAMS {
  int32_t valueA;
  int32_t sampleRate;
  int32_t valueB;
  int16_t valueC;
  uint8_t reserved14[2];
  float gain;
  uint16_t validMask;
};

/* One device record of one direction, 86,168 bytes. Every byte not named as a
 * field is zero. */
struct IOM_DEVICE {
  uint8_t identifier[16];
  int32_t headerWordA;
  int32_t headerWordB;
  int32_t kind; /* IOM_DEVICE_KIND_INPUT or IOM_DEVICE_KIND_OUTPUT */
  char fileExtension[32];
  int16_t channelCount;
  char channelNames[IOM_MAX_CHANNEL_NAMES][64];
  int16_t formatWordA;
  int16_t formatWordB;
  uint8_t reserved4162[2];
  int32_t formatRateA;
  int32_t formatRateB;
  uint8_t reserved4172[80];
  char formatText[81844];
  int32_t formatCount;
  char deviceName[64];
  uint8_t reserved86164[4];
};

/* The module's one export, found by name ("GetTheDriver") or at ordinal 1. */
typedef int32_t(IOM_CALL* IOM_PFN_GET_THE_DRIVER)(IOM_DRIVER* descriptor);

#ifdef __cplusplus
}
#endif

/* The device record has no pointers: its layout is the same on every build. */
#ifdef __cplusplus
#define IOM_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define IOM_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

IOM_STATIC_ASSERT(sizeof(IOM_DEVICE) == 86168);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, headerWordA) == 16);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, headerWordB) == 20);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, kind) == 24);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, fileExtension) == 28);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, channelCount) == 60);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, channelNames) == 62);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, formatWordA) == 4158);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, formatWordB) == 4160);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, reserved4162) == 4162);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, formatRateA) == 4164);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, formatRateB) == 4168);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, reserved4172) == 4172);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, formatText) == 4252);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, formatCount) == 86096);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, deviceName) == 86100);
IOM_STATIC_ASSERT(offsetof(IOM_DEVICE, reserved86164) == 86164);

IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, valueA) == 0);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, sampleRate) == 4);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, valueB) == 8);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, valueC) == 12);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, reserved14) == 14);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, gain) == 16);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM_PARAMS, validMask) == 20);

/* The published 32-bit layout of the records that hold pointers. */
#if UINTPTR_MAX == 0xFFFFFFFFu
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, hostVersion) == 0);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, moduleVersion) == 4);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, moduleGuid) == 8);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, moduleName) == 44);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, reserved108) == 108);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, attributeA) == 112);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, attributeB) == 116);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, driverContext) == 120);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnReserved0) == 124);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnReserved1) == 128);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnRescanDevices) == 132);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnGetInputDeviceCount) == 136);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnGetOutputDeviceCount) == 140);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnGetInputDevice) == 144);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnGetOutputDevice) == 148);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnOpenStream) == 152);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnCloseStream) == 156);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnAttachStream) == 160);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnDetachStream) == 164);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnStartAll) == 168);
IOM_STATIC_ASSERT(offsetof(IOM_DRIVER, pfnStopAll) == 172);
IOM_STATIC_ASSERT(sizeof(IOM_DRIVER) == 176);

IOM_STATIC_ASSERT(offsetof(IOM_STREAM, kind) == 0);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, channel) == 46);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, moduleStream) == 184);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, userData) == 192);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnUnsupportedA) == 204);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnGetSource) == 208);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnSetSource) == 212);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, hostArea216) == 216);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnSetParams) == 224);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnGetInfo) == 228);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnUnsupportedB) == 232);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnPlay) == 236);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, pfnStop) == 240);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, dataCallback) == 244);
IOM_STATIC_ASSERT(offsetof(IOM_STREAM, eventCallback) == 248);
IOM_STATIC_ASSERT(sizeof(IOM_STREAM) == 252);
#endif

#endif /* IOM_IOM_H */
