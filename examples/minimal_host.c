/*
 * minimal_host.c - the smallest whole host of qo_asio.iom: lists the devices,
 * records one second from input channel 0, then plays a file on output
 * channel 0 and waits for its report. Only iom.h and the system's loader.
 *
 *   minimal_host <path of qo_asio.iom> <sound file>
 *
 * Build: gcc -Iinclude examples/minimal_host.c -ldl
 *        i686-w64-mingw32-gcc -Iinclude examples/minimal_host.c
 */
#ifndef _WIN32
#define _POSIX_C_SOURCE 200809L /* nanosleep */
#endif
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iom/iom.h>

#ifdef _WIN32
#include <windows.h>
static void pause_ms(unsigned ms) { Sleep(ms); }
#else
#include <dlfcn.h>
#include <time.h>
static void pause_ms(unsigned ms) {
  struct timespec wait = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  nanosleep(&wait, NULL);
}
#endif

/* Both callbacks run on the module's threads: they only count. */
static atomic_long bytes_recorded;
static atomic_int plays_reported;

static int32_t IOM_CALL on_data(uint32_t user, const void* buffer, int32_t count) {
  (void)user, (void)buffer; /* the bytes are valid only during this call */
  atomic_fetch_add(&bytes_recorded, count);
  return 0;
}

static int32_t IOM_CALL on_event(uint32_t user, int32_t code) {
  (void)user;
  if (code == IOM_EVENT_PLAY_DONE) atomic_fetch_add(&plays_reported, 1);
  return 0;
}

/* Loads the module by full path; on Win32 its folder is searched for the two
 * libraries it imports, wherever the host itself lives. */
static IOM_PFN_GET_THE_DRIVER load_module(const char* path) {
#ifdef _WIN32
  char full[MAX_PATH];
  if (GetFullPathNameA(path, MAX_PATH, full, NULL) == 0) return NULL;
  HMODULE module = LoadLibraryExA(full, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == NULL) {
    fprintf(stderr, "cannot load %s: error %lu\n", full, GetLastError());
    return NULL;
  }
  return (IOM_PFN_GET_THE_DRIVER)(void (*)(void))GetProcAddress(module, "GetTheDriver");
#else
  void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (module == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return NULL;
  }
  IOM_PFN_GET_THE_DRIVER entry;
  *(void**)&entry = dlsym(module, "GetTheDriver");
  return entry;
#endif
}

static void list_devices(IOM_DRIVER* d, const char* what, IOM_PFN_GET_DEVICE_COUNT count_of,
                         IOM_PFN_GET_DEVICE get) {
  IOM_DEVICE* record = malloc(sizeof *record); /* 86,168 bytes: not on the stack */
  int32_t count = 0;
  count_of(d->driverContext, &count);
  printf("%s devices: %d\n", what, count);
  for (int32_t i = 0; record != NULL && i < count; ++i) {
    if (get(d->driverContext, i, record) == IOM_OK)
      printf("  [%d] %s, %d channels\n", i, record->deviceName, record->channelCount);
  }
  free(record);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <qo_asio.iom> <sound file>\n", argv[0]);
    return 2;
  }
  IOM_PFN_GET_THE_DRIVER get_the_driver = load_module(argv[1]);
  static IOM_DRIVER d; /* zeroed; hostVersion {0, 1} */
  d.hostVersion[1] = 1;
  if (get_the_driver == NULL || get_the_driver(&d) != IOM_OK) return 1;
  printf("module: %s\n", d.moduleName);

  d.pfnRescanDevices(d.driverContext);
  list_devices(&d, "input", d.pfnGetInputDeviceCount, d.pfnGetInputDevice);
  list_devices(&d, "output", d.pfnGetOutputDeviceCount, d.pfnGetOutputDevice);

  /* The blocks stay in place, zeroed but for the host's fields, until closed. */
  static IOM_STREAM capture, playback;
  capture.kind = IOM_STREAM_CAPTURE;
  capture.channel = 0;
  capture.userData = 1;
  capture.dataCallback = on_data;
  playback.kind = 1;
  playback.channel = 0;
  playback.userData = 2;
  playback.eventCallback = on_event;
  if (d.pfnOpenStream(d.driverContext, &capture) != IOM_OK ||
      d.pfnOpenStream(d.driverContext, &playback) != IOM_OK ||
      playback.pfnSetSource(&playback, argv[2]) != IOM_OK) {
    fprintf(stderr, "cannot open the streams\n");
    return 1;
  }
  /* Playback first: its attach opens the device and the decoder. */
  if (d.pfnAttachStream(d.driverContext, &playback) != IOM_OK ||
      d.pfnAttachStream(d.driverContext, &capture) != IOM_OK ||
      d.pfnStartAll(d.driverContext, 0) != IOM_OK) {
    fprintf(stderr, "cannot start the streams\n");
    return 1;
  }

  pause_ms(1000);
  printf("recorded %ld bytes from input 0\n", atomic_load(&bytes_recorded));

  int status = 1;
  if (playback.pfnPlay(&playback, 1) == IOM_OK) {
    /* A bad file is reported at once; wait with a limit of our own. */
    for (int waited = 0; atomic_load(&plays_reported) == 0 && waited < 30000; waited += 10)
      pause_ms(10);
    status = atomic_load(&plays_reported) == 1 ? 0 : 1;
    printf("play of %s on output 0: %s\n", argv[2], status == 0 ? "reported" : "no report");
  }

  d.pfnStopAll(d.driverContext, 0);
  d.pfnCloseStream(d.driverContext, &playback);
  d.pfnCloseStream(d.driverContext, &capture);
  return status;
}
