#include "device_description.h"

#include <cstring>

namespace vcard {
namespace {

constexpr int32_t kDefaultChannels = 2;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the text of one device list, one token at a time. Backslash escapes
// the next character; \xHH gives any byte.
class ListReader {
 public:
  ListReader(const std::string& text, std::string* error) : text_(text), error_(error) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  void Skip() { ++pos_; }

  // Unescaped text up to (not including) the first unescaped character of
  // `stops`, or the end.
  bool ReadUntil(const char* stops, std::string* out) {
    out->clear();
    while (!AtEnd() && std::strchr(stops, Peek()) == nullptr) {
      char c = text_[pos_++];
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (AtEnd()) return Fail("a backslash ends the text");
      c = text_[pos_++];
      if (c != 'x') {
        out->push_back(c);
        continue;
      }
      if (pos_ + 2 > text_.size()) return Fail("\\x needs two hex digits");
      const int high = HexValue(text_[pos_]);
      const int low = HexValue(text_[pos_ + 1]);
      if (high < 0 || low < 0) return Fail("\\x needs two hex digits");
      out->push_back(static_cast<char>(high * 16 + low));
      pos_ += 2;
    }
    return true;
  }

  bool Fail(const std::string& why) {
    *error_ = why + " (at byte " + std::to_string(pos_) + ")";
    return false;
  }

 private:
  const std::string& text_;
  std::string* error_;
  size_t pos_ = 0;
};

bool ParseCount(const std::string& digits, int32_t* count) {
  if (digits.empty() || digits.size() > 5) return false;
  int32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxChannels) return false;
  *count = value;
  return true;
}

void NameChannels(DeviceDescription* device, int32_t inputs, int32_t outputs) {
  device->inputNames.clear();
  device->outputNames.clear();
  for (int32_t n = 0; n < inputs; ++n) device->inputNames.push_back(DefaultChannelName(true, n));
  for (int32_t n = 0; n < outputs; ++n) device->outputNames.push_back(DefaultChannelName(false, n));
}

bool ParseOption(ListReader* reader, const std::string& option, DeviceDescription* device,
                 int32_t* inputs, int32_t* outputs) {
  if (option == "initfail") {
    device->initFails = true;
    return true;
  }
  if (option == "noclock") {
    device->clockNeverStarts = true;
    return true;
  }
  const size_t equals = option.find('=');
  const std::string key = option.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
  if (equals != std::string::npos && key == "driver") {
    device->driver = value;
    return true;
  }
  if (equals != std::string::npos && (key == "in" || key == "out")) {
    if (!ParseCount(value, key == "in" ? inputs : outputs))
      return reader->Fail("channel count must be 0 to " + std::to_string(kMaxChannels));
    return true;
  }
  return reader->Fail("unknown option \"" + option + "\"");
}

} // namespace

std::string DefaultChannelName(bool input, int32_t channel) {
  return (input ? "Input " : "Output ") + std::to_string(channel + 1);
}

DeviceDescription DefaultDevice() {
  DeviceDescription device;
  device.name = "Virtual Card";
  NameChannels(&device, kDefaultChannels, kDefaultChannels);
  return device;
}

bool ParseDeviceList(const std::string& text, std::vector<DeviceDescription>* devices,
                     std::string* error) {
  devices->clear();
  ListReader reader(text, error);
  while (!reader.AtEnd()) {
    if (reader.Peek() == ';') { // an empty entry names no device
      reader.Skip();
      continue;
    }
    DeviceDescription device;
    int32_t inputs = kDefaultChannels;
    int32_t outputs = kDefaultChannels;
    if (!reader.ReadUntil(":;", &device.name)) return false;
    if (!reader.AtEnd() && reader.Peek() == ':') {
      reader.Skip();
      std::string option;
      while (!reader.AtEnd() && reader.Peek() != ';') {
        if (!reader.ReadUntil(",;", &option)) return false;
        if (!ParseOption(&reader, option, &device, &inputs, &outputs)) return false;
        if (!reader.AtEnd() && reader.Peek() == ',') {
          reader.Skip();
          if (reader.AtEnd() || reader.Peek() == ';') return reader.Fail("empty option");
        }
      }
    }
    NameChannels(&device, inputs, outputs);
    devices->push_back(std::move(device));
  }
  return true;
}

} // namespace vcard
