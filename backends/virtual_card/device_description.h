// What the card knows of one device before it is opened: names, channel names,
// the signal its inputs start with and the faults it is configured with. Also
// the parser of the short text form that VCARD_DEVICES holds (see README.md).
//
// Threads: plain values and a parser that touches no shared state (it reads
// the WAV file a source option names); any thread, never under the card's
// lock.
#ifndef BACKENDS_VIRTUAL_CARD_DEVICE_DESCRIPTION_H
#define BACKENDS_VIRTUAL_CARD_DEVICE_DESCRIPTION_H

#include <cstdint>
#include <string>
#include <vector>

#include "input_signal.h"

namespace vcard {

// Channels per direction a device may have.
constexpr int32_t kMaxChannels = 1024;

struct DeviceDescription {
  std::string name;
  std::string driver = "vcard";
  std::vector<std::string> inputNames;
  std::vector<std::string> outputNames;
  InputSetup inputSource; // every input's source until vcard_set_input_source changes it
  bool initFails = false;
  bool clockNeverStarts = false;
};

// "Input n" / "Output n", n counted from 1.
std::string DefaultChannelName(bool input, int32_t channel);

// "Virtual Card" with two inputs and two outputs.
DeviceDescription DefaultDevice();

// Parses the VCARD_DEVICES form into `devices` (replacing what it held).
// Returns false and says why in `error` when the text is malformed; `devices`
// is then unspecified.
bool ParseDeviceList(const std::string& text, std::vector<DeviceDescription>* devices,
                     std::string* error);

} // namespace vcard

#endif
