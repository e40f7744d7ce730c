// The control interface of virtual_card.h, exported for tests and hosts.
// Nothing thrown inside leaves a call: a card that cannot allocate answers
// the function's failure value.
#include "card.h"
#include "device_description.h"
#include "harness/boundary.h"
#include "virtual_card.h"

namespace {

using harness::AtBoundary;
using vcard::Card;
using vcard::DeviceDescription;

// Returns `count` names in channel order, empty when count is 0. A null array or a null entry
// falls back to the default, so three inputs named "Mic", null, "Aux" become "Mic", "Input 2",
// "Aux". A non-null array must hold at least `count` entries, since that many are read.
std::vector<std::string> ChannelNames(bool input, int32_t count, const char* const* names) {
  std::vector<std::string> result;
  for (int32_t n = 0; n < count; ++n) {
    const char* name = names != nullptr ? names[n] : nullptr;
    result.push_back(name != nullptr ? name : vcard::DefaultChannelName(input, n));
  }
  return result;
}

} // namespace

extern "C" {

void VCARD_CALL vcard_reset(void) {
  AtBoundary([] { Card::Instance().Reset(); });
}

void VCARD_CALL vcard_clear_devices(void) {
  AtBoundary([] { Card::Instance().ClearDevices(); });
}

int32_t VCARD_CALL vcard_add_device(const VCARD_DEVICE_CONFIG* config) {
  // The counts bound how many entries ChannelNames reads from the caller's arrays, so they are
  // checked before anything is copied. 0 and kMaxChannels both pass.
  if (config == nullptr || config->inputs < 0 || config->inputs > vcard::kMaxChannels ||
      config->outputs < 0 || config->outputs > vcard::kMaxChannels)
    return -1;
  // The first argument is what the caller gets if the lambda throws, for instance while the names
  // are copied. It is -1 because 0 could be read as the index of a device.
  return AtBoundary(int32_t{-1}, [config] {
    DeviceDescription device;
    // A std::string must not be assigned from a null pointer, so null is replaced first. The text
    // is copied here, and the caller may release its configuration after the call.
    device.name = config->name != nullptr ? config->name : "";
    device.driver = config->driver != nullptr ? config->driver : "vcard";
    device.inputNames = ChannelNames(true, config->inputs, config->inputNames);
    device.outputNames = ChannelNames(false, config->outputs, config->outputNames);
    device.initFails = config->initFails != 0;
    device.clockNeverStarts = config->clockNeverStarts != 0;
    return Card::Instance().AddDevice(std::move(device));
  });
}

int32_t VCARD_CALL vcard_configure(const char* text) {
  // Null gets the same answer as malformed text, and the card is not touched.
  if (text == nullptr) return -1;
  return AtBoundary(int32_t{-1}, [text] { return Card::Instance().Configure(text); });
}

void VCARD_CALL vcard_set_stepped(int32_t stepped) {
  AtBoundary([stepped] { Card::Instance().SetStepped(stepped != 0); });
}

int32_t VCARD_CALL vcard_step(int32_t periods) {
  // Here 0 serves as the failure value because it also says that no period ran.
  return AtBoundary(int32_t{0}, [periods] { return Card::Instance().Step(periods); });
}

void VCARD_CALL vcard_set_default_buffer(int32_t frames) {
  AtBoundary([frames] { Card::Instance().SetDefaultBuffer(frames); });
}

uint64_t VCARD_CALL vcard_periods_run(void) {
  return AtBoundary(uint64_t{0}, [] { return Card::Instance().PeriodsRun(); });
}

int32_t VCARD_CALL vcard_set_input_source(int32_t device, int32_t channel, int32_t source,
                                          const char* path, double frequency) {
  return AtBoundary(int32_t{0}, [&] {
    return Card::Instance().SetInputSource(device, channel, source, path, frequency);
  });
}

int32_t VCARD_CALL vcard_record_output(int32_t device, int32_t channel, const char* path) {
  return AtBoundary(int32_t{0},
                    [&] { return Card::Instance().RecordOutput(device, channel, path); });
}

size_t VCARD_CALL vcard_recorded_output(int32_t device, int32_t channel, void* buffer,
                                        size_t size) {
  return AtBoundary(size_t{0},
                    [&] { return Card::Instance().RecordedOutput(device, channel, buffer, size); });
}

int32_t VCARD_CALL vcard_channel_state(int32_t input, int32_t channel, VCARD_CHANNEL_STATE* state) {
  // Any nonzero `input` selects the input direction; 0 selects the output direction.
  return AtBoundary(int32_t{0},
                    [&] { return Card::Instance().ChannelState(input != 0, channel, state); });
}

double VCARD_CALL vcard_device_rate(void) {
  return AtBoundary(0.0, [] { return Card::Instance().DeviceRate(); });
}

int32_t VCARD_CALL vcard_open_device(void) {
  // The failure value equals the answer for no open device, so a caller has one case to handle.
  return AtBoundary(int32_t{-1}, [] { return Card::Instance().OpenDevice(); });
}

int32_t VCARD_CALL vcard_running(void) {
  return AtBoundary(int32_t{0}, [] { return Card::Instance().Running(); });
}

} // extern "C"
