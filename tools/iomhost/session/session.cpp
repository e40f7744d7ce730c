/*
 * Brings the module up in a fixed order and keeps copies of its device records. Load resolves and
 * loads the chosen card, loads the module, checks that the card serves it, and has GetTheDriver
 * fill the descriptor. Open adds the scan, and OpenForChannel narrows the result to one device and
 * channel. Each step returns an exit code, and the first that is not kExitOk ends the sequence
 * with its message already printed.
 */
#include "session/session.h"

#include "session/card_ports.h"
#include "session/device_record.h"
#include "system/card_layout.h"
#include "system/file_system.h"
#include "terminal/exit_codes.h"
#include "terminal/report.h"
#include "terminal/status_text.h"

namespace iomhost {

namespace {

// Far more than any machine has; a count beyond it is the module's fault and
// must not make the host copy gigabytes of records.
constexpr int32_t kMaxDevices = 256;

// Session::Open and StreamBlock call these slots without a null test, so this is the one place
// that guards them. A slot that the host starts to use needs its test here.
bool AllSlotsFilled(const IOM_DRIVER& driver) {
  return driver.pfnRescanDevices != nullptr && driver.pfnGetInputDeviceCount != nullptr &&
         driver.pfnGetOutputDeviceCount != nullptr && driver.pfnGetInputDevice != nullptr &&
         driver.pfnGetOutputDevice != nullptr && driver.pfnOpenStream != nullptr &&
         driver.pfnCloseStream != nullptr && driver.pfnAttachStream != nullptr &&
         driver.pfnStartAll != nullptr && driver.pfnStopAll != nullptr;
}

// Copies up to kMaxDevices records. A failed or negative count gives an empty list, and a count of
// 300 is cut to 256. The first record that cannot be read ends the copy: with 4 devices and a
// failure at index 2, records 0 and 1 are returned.
std::vector<IOM_DEVICE> CopyRecords(IOM_DRIVER* driver, IOM_PFN_GET_DEVICE_COUNT count,
                                    IOM_PFN_GET_DEVICE get) {
  int32_t total = 0;
  if (count(driver->driverContext, &total) != IOM_OK || total < 0) total = 0;
  if (total > kMaxDevices) total = kMaxDevices;
  std::vector<IOM_DEVICE> records;
  for (int32_t index = 0; index < total; ++index) {
    // Zeroed anew for each device, so a field the module leaves alone reads as zero and not as the
    // previous device's value.
    IOM_DEVICE record{};
    if (get(driver->driverContext, index, &record) != IOM_OK) break;
    records.push_back(record);
  }
  return records;
}

} // namespace

int Session::LoadCard() {
  int code = ResolveCard(module_.card, module_.path, &card_);
  // An empty path with kExitOk means that no card is to be loaded; the module's ASIO library is
  // then left to the system's search.
  if (code != kExitOk || card_.path.empty()) return code;
  std::string reason;
  if (!cardLibrary_.Load(card_.path, &reason))
    return Fail(kExitModule, "cannot load the ASIO library " + Quoted(card_.path) + " (--card " +
                                 card_.given + "): " + reason);
  return kExitOk;
}

// A loaded card is described by its own name and path; only without one does the path found
// through the module count, and that may be empty.
std::string Session::CardText() const {
  const std::string used = library_.AsioLibraryPath();
  if (!card_.path.empty()) return card_.name + " (--card " + card_.given + "), " + card_.path;
  return used.empty() ? std::string("not known") : used + " (found by the system's library search)";
}

int Session::Load(const ModuleLocation& module) {
  // Stored before anything else because LoadCard reads the card and the path from module_.
  module_ = module;
  const std::string& modulePath = module.path;
  if (!IsRegularFile(modulePath))
    return Fail(kExitModule, "no module file at " + Quoted(modulePath) + " (" + module.origin +
                                 "; give the path of qo_asio.iom with --module PATH)");
  // The card has to be in the process before the module, whose ASIO import is resolved as it
  // loads. Loaded afterwards, the card could no longer be the library that the import binds to.
  int code = LoadCard();
  if (code != kExitOk) return code;
  std::string reason;
  if (!library_.Load(modulePath, &reason))
    return Fail(kExitModule, "cannot load the module " + Quoted(modulePath) + ": " + reason);
  // A library of another SONAME (Linux) loads beside the one the module
  // needs, which its system search then finds: the choice would go unused.
  if (!card_.path.empty() && !cardLibrary_.Serves(library_)) {
    const std::string used = library_.AsioLibraryPath();
    return Fail(kExitModule, "--card " + Quoted(card_.given) +
                                 " cannot serve the module: it imports its ASIO library " +
                                 CardImportName() + ", which " + Quoted(card_.path) +
                                 " does not answer to, so the module runs on " +
                                 (used.empty() ? std::string("another library") : Quoted(used)) +
                                 " instead");
  }
  IOM_PFN_GET_THE_DRIVER getTheDriver = library_.FindGetTheDriver();
  if (getTheDriver == nullptr)
    return Fail(kExitModule,
                Quoted(modulePath) + " is not an IO module: it has no GetTheDriver export");

  // Cleared so that a slot the module does not fill stays null, which is what AllSlotsFilled looks
  // for.
  driver_ = IOM_DRIVER{};
  // Major 0, minor 1: the refusal message below spells out the same version, so the two change
  // together.
  driver_.hostVersion[0] = 0;
  driver_.hostVersion[1] = 1;
  int32_t status = getTheDriver(&driver_);
  if (status != IOM_OK)
    return Fail(kExitModule, "the module refused this host: GetTheDriver returned " +
                                 StatusText(status) + " for interface version 0.1");
  if (!AllSlotsFilled(driver_))
    return Fail(kExitModule, "the module accepted this host but left driver operations empty");
  return kExitOk;
}

int Session::Open(const ModuleLocation& module) {
  int code = Load(module);
  if (code != kExitOk) return code;
  // The rescan precedes both copies, so that they show the devices it found. Inputs and outputs
  // are separate lists, each indexed from 0.
  driver_.pfnRescanDevices(driver_.driverContext);
  inputs_ = CopyRecords(&driver_, driver_.pfnGetInputDeviceCount, driver_.pfnGetInputDevice);
  outputs_ = CopyRecords(&driver_, driver_.pfnGetOutputDeviceCount, driver_.pfnGetOutputDevice);
  return kExitOk;
}

namespace {

// The JACK card lists no device while a port it is to connect is missing,
// and its own line on standard error names the ports there are.
std::string WhyNoDevice(const char* direction) {
  const std::string named = NamedPorts();
  if (!named.empty())
    return std::string("no ") + direction +
           " device: the card lists none while a port it is to connect to is missing (" + named +
           ", from --connect or the environment); check the names against the "
           "ports listed above (jack_lsp lists them too)";
  return std::string("no ") + direction + " device: the ASIO library lists no device with " +
         direction + "s";
}

} // namespace

// The pointer handed out leads into inputs_, so it holds only until the next Open replaces the
// records or the session goes. RequireFirstOutput does the same with outputs_.
int Session::RequireFirstInput(const IOM_DEVICE** device) const {
  if (inputs_.empty()) return Fail(kExitDevice, WhyNoDevice("input"));
  *device = &inputs_.front();
  return kExitOk;
}

int Session::RequireFirstOutput(const IOM_DEVICE** device) const {
  if (outputs_.empty()) return Fail(kExitDevice, WhyNoDevice("output"));
  *device = &outputs_.front();
  return kExitOk;
}

// The device is set before its channel is checked, so a caller relies on it only when kExitOk
// comes back.
int Session::OpenForChannel(const ModuleLocation& module, Direction direction, long channel,
                            const IOM_DEVICE** device) {
  int code = Open(module);
  if (code != kExitOk) return code;
  const bool input = direction == Direction::kInput;
  if ((code = input ? RequireFirstInput(device) : RequireFirstOutput(device)) != kExitOk)
    return code;
  return RequireChannel(**device, input ? "input" : "output", channel);
}

int RequireChannel(const IOM_DEVICE& device, const char* direction, long channel) {
  int count = ChannelCount(device);
  // The channel stays a long here, so a value too large for a smaller type is refused and not cut
  // down to a valid one. With 2 channels, 0 and 1 pass while -1 and 2 fail.
  if (channel >= 0 && channel < count) return kExitOk;
  // A device is listed for having a channel of its direction: none means
  // that the library listed it, then could not open it to name them.
  if (count == 0)
    return Fail(kExitDevice, Quoted(DeviceName(device)) + " could not be opened to read its " +
                                 direction +
                                 " channels: the ASIO library's message above says why");
  // A count of 0 has returned above; here it would read "channels 0 to -1". Channel 2 of a
  // two-channel input gives "has input channels 0 to 1".
  std::string range =
      count == 1 ? "has only " + std::string(direction) + " channel 0"
                 : "has " + std::string(direction) + " channels 0 to " + std::to_string(count - 1);
  return Fail(kExitDevice, std::string(direction) + " channel " + std::to_string(channel) +
                               " is out of range: " + Quoted(DeviceName(device)) + " " + range);
}

} // namespace iomhost
