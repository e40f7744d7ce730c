/*
 * Adapts the host's table of plain function pointers to methods of the driver object. GetTheDriver
 * checks the descriptor and its version, then hands over the driver pointer, the descriptor data
 * and the entry addresses. Host calls through those entries pass through Enter, which holds the
 * module state while the driver works.
 */
#include "iom/driver_table.h"

#include "driver/driver.h"
#include "module/module_state.h"

namespace iom {

namespace {

// Every entry ignores its driver context and works on the one driver object.
template <typename Body> auto Enter(Body&& body) {
  // Lives until the body's result has been made, so the previous state comes back last, also when
  // the body throws.
  module::ModuleStateGuard guard;
  // The deduced return type may be void, which lets Reserved1 and CloseStream share this path.
  return body(CAsioDriver::Instance());
}

int32_t IOM_CALL Reserved0(void*) {
  return Enter([](CAsioDriver& d) { return d.Reserved0(); });
}
void IOM_CALL Reserved1(void*) {
  Enter([](CAsioDriver& d) { d.Reserved1(); });
}
int32_t IOM_CALL RescanDevices(void*) {
  return Enter([](CAsioDriver& d) { return d.RescanDevices(); });
}
// A missing count pointer is a clean no-op rather than a write through null.
int32_t IOM_CALL GetInputDeviceCount(void*, int32_t* count) {
  return Enter([count](CAsioDriver& d) {
    if (count != nullptr) *count = d.InputDeviceCount();
    return IOM_OK;
  });
}
int32_t IOM_CALL GetOutputDeviceCount(void*, int32_t* count) {
  // As with the input count, IOM_OK does not tell whether a count was written.
  return Enter([count](CAsioDriver& d) {
    if (count != nullptr) *count = d.OutputDeviceCount();
    return IOM_OK;
  });
}
int32_t IOM_CALL GetInputDevice(void*, int32_t index, IOM_DEVICE* destination) {
  return Enter([=](CAsioDriver& d) { return d.GetInputDevice(index, destination); });
}
int32_t IOM_CALL GetOutputDevice(void*, int32_t index, IOM_DEVICE* destination) {
  return Enter([=](CAsioDriver& d) { return d.GetOutputDevice(index, destination); });
}
int32_t IOM_CALL OpenStream(void*, IOM_STREAM* block) {
  return Enter([block](CAsioDriver& d) { return d.OpenStream(block); });
}
void IOM_CALL CloseStream(void*, IOM_STREAM* block) {
  Enter([block](CAsioDriver& d) { d.CloseStream(block); });
}
int32_t IOM_CALL AttachStream(void*, IOM_STREAM* block) {
  return Enter([block](CAsioDriver& d) { return d.AttachStream(block); });
}
int32_t IOM_CALL DetachStream(void*, IOM_STREAM* block) {
  return Enter([block](CAsioDriver& d) { return d.DetachStream(block); });
}
int32_t IOM_CALL StartAll(void*, int32_t unused) {
  return Enter([unused](CAsioDriver& d) { return d.StartAll(unused); });
}
int32_t IOM_CALL StopAll(void*, int32_t unused) {
  return Enter([unused](CAsioDriver& d) { return d.StopAll(unused); });
}

} // namespace

int32_t GetTheDriver(IOM_DRIVER* descriptor) {
  module::ModuleStateGuard guard;
  // Must precede the version test, which reads through the pointer.
  if (descriptor == nullptr) {
    return IOM_E_FAIL;
  }
  // Only the pair 0, 1 passes: 1, 1 and 0, 2 both get IOM_E_VERSION. The host must set hostVersion
  // before the call, and a refused descriptor is left unwritten.
  if (descriptor->hostVersion[0] != 0 || descriptor->hostVersion[1] != 1) {
    return IOM_E_VERSION;
  }
  CAsioDriver& driver = CAsioDriver::Instance();
  descriptor->driverContext = &driver;
  // Runs before the slot assignments, so the entries below replace anything it puts in those
  // slots.
  driver.FillDescriptor(descriptor);
  descriptor->pfnReserved0 = Reserved0;
  descriptor->pfnReserved1 = Reserved1;
  descriptor->pfnRescanDevices = RescanDevices;
  descriptor->pfnGetInputDeviceCount = GetInputDeviceCount;
  descriptor->pfnGetOutputDeviceCount = GetOutputDeviceCount;
  descriptor->pfnGetInputDevice = GetInputDevice;
  descriptor->pfnGetOutputDevice = GetOutputDevice;
  descriptor->pfnOpenStream = OpenStream;
  descriptor->pfnCloseStream = CloseStream;
  descriptor->pfnAttachStream = AttachStream;
  descriptor->pfnDetachStream = DetachStream;
  descriptor->pfnStartAll = StartAll;
  descriptor->pfnStopAll = StopAll;
  return IOM_OK;
}

} // namespace iom
