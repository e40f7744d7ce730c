// A module that lists one input and one output device without a channel, as
// the module does when the ASIO library listed a device and then could not
// open it to read its channels (a JACK server that answers too late). Every
// other operation fails.
#include <cstring>

#include <iom/iom.h>

namespace {

IOM_DEVICE device;

int32_t IOM_CALL Rescan(void*) { return IOM_OK; }
int32_t IOM_CALL Count(void*, int32_t* count) {
  *count = 1;
  return IOM_OK;
}
int32_t IOM_CALL Get(void*, int32_t index, IOM_DEVICE* destination) {
  if (index != 0) return IOM_E_FAIL;
  std::memcpy(destination, &device, sizeof device);
  return IOM_OK;
}
int32_t IOM_CALL Refuse(void*, IOM_STREAM*) { return IOM_E_FAIL; }
void IOM_CALL Close(void*, IOM_STREAM*) {}
int32_t IOM_CALL RefuseAll(void*, int32_t) { return IOM_E_FAIL; }

} // namespace

extern "C" int32_t IOM_CALL GetTheDriver(IOM_DRIVER* descriptor) {
  if (descriptor == nullptr) return IOM_E_FAIL;
  std::strcpy(device.deviceName, "JACK (late)");
  descriptor->pfnRescanDevices = Rescan;
  descriptor->pfnGetInputDeviceCount = Count;
  descriptor->pfnGetOutputDeviceCount = Count;
  descriptor->pfnGetInputDevice = Get;
  descriptor->pfnGetOutputDevice = Get;
  descriptor->pfnOpenStream = Refuse;
  descriptor->pfnCloseStream = Close;
  descriptor->pfnAttachStream = Refuse;
  descriptor->pfnDetachStream = Refuse;
  descriptor->pfnStartAll = RefuseAll;
  descriptor->pfnStopAll = RefuseAll;
  return IOM_OK;
}
