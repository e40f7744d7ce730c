/*
 * Turns the text that lists the virtual devices into descriptions, and supplies the default
 * device. Entries are separated by ';', a name is followed by ':' and options separated by ',';
 * "A:in=1,out=4;B" gives A one input and four outputs, and B two of each. ParseDeviceList moves
 * one ListReader through the text, ParseOption applies each unescaped option to the device, and
 * ParseSource handles the input source. The first mistake ends the parse, with its message and
 * position set through the reader.
 */
#include "device_description.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "virtual_card.h"
#include "wav_io.h"

namespace vcard {
namespace {

constexpr int32_t kDefaultChannels = 2;

// -1 for anything that is not a hex digit; both cases of letter count.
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
  // Keeps a reference to the text and the error pointer, so both must outlive the reader.
  ListReader(const std::string& text, std::string* error) : text_(text), error_(error) {}

  bool AtEnd() const { return pos_ >= text_.size(); }
  // Only valid while AtEnd() is false, which callers test first.
  char Peek() const { return text_[pos_]; }
  void Skip() { ++pos_; }

  // Unescaped text up to (not including) the first unescaped character of
  // `stops`, or the end.
  bool ReadUntil(const char* stops, std::string* out) {
    out->clear();
    while (!AtEnd() && std::strchr(stops, Peek()) == nullptr) {
      // The character after a backslash is taken here without being compared with `stops`, which
      // is how "\;" puts a semicolon into a name.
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
      // Both digits must be there before they are read: "\x4" at the end fails, while "\x41" gives
      // 4 * 16 + 1 = 65, the letter A.
      if (pos_ + 2 > text_.size()) return Fail("\\x needs two hex digits");
      const int high = HexValue(text_[pos_]);
      const int low = HexValue(text_[pos_ + 1]);
      if (high < 0 || low < 0) return Fail("\\x needs two hex digits");
      out->push_back(static_cast<char>(high * 16 + low));
      pos_ += 2;
    }
    return true;
  }

  // Returns false so that a caller can report and leave in one statement. The position is where
  // the reader stands, which for a bad option is just behind it.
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
  // Five digits reach 99999 at most, so the sum below cannot overflow before it is compared with
  // the limit.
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

// Hertz as digits with an optional decimal point, above 0; no sign, no
// exponent, and no locale: the text reads the same in every process.
bool ParseFrequency(const std::string& text, double* frequency) {
  double value = 0;
  double scale = 1;
  bool point = false;
  bool digits = false;
  for (char c : text) {
    // Only the first point is taken here; a second one falls through to the digit test and is
    // refused.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return false;
    digits = true;
    // Digits are gathered as a whole number and the decimals counted in `scale`: "12.5" gives 125
    // and 10, so 12.5. A point alone leaves `digits` false and is refused.
    value = value * 10 + (c - '0');
    if (point) scale *= 10;
  }
  value /= scale; // too many digits end in inf or NaN, which the test below refuses
  if (!digits || !std::isfinite(value) || value <= 0) return false;
  *frequency = value;
  return true;
}

// `value` of source=: loopback, silence, counter, sine:HZ or wav:PATH. The WAV
// file is read here, so that a file that cannot be read makes the text
// malformed and the card never reads a file under its lock.
bool ParseSource(ListReader* reader, const std::string& value, InputSetup* setup) {
  // The first colon splits, so a WAV path may hold further colons.
  const size_t colon = value.find(':');
  // Kept apart from an empty argument, so that "loopback:" is refused instead of being read as
  // "loopback".
  const bool hasArgument = colon != std::string::npos;
  const std::string kind = value.substr(0, colon);
  const std::string argument = hasArgument ? value.substr(colon + 1) : std::string();
  // Filled in apart from `setup`, which keeps its value when the source is refused.
  InputSetup parsed;
  if (!hasArgument && kind == "loopback") {
    parsed.source = VCARD_SOURCE_LOOPBACK;
  } else if (!hasArgument && kind == "silence") {
    parsed.source = VCARD_SOURCE_SILENCE;
  } else if (!hasArgument && kind == "counter") {
    parsed.source = VCARD_SOURCE_COUNTER;
  } else if (hasArgument && kind == "sine") {
    if (!ParseFrequency(argument, &parsed.frequency))
      return reader->Fail("sine needs a frequency above 0 Hz, as in sine:440, not \"" + argument +
                          "\"");
    parsed.source = VCARD_SOURCE_SINE;
  } else if (hasArgument && kind == "wav") {
    auto samples = std::make_shared<std::vector<int16_t>>();
    uint32_t rate = 0;
    // An empty path is refused without trying to open anything.
    const WavRead read =
        argument.empty() ? WavRead::kUnreadable : ReadMonoWav16(argument, samples.get(), &rate);
    if (read == WavRead::kNotRegular)
      return reader->Fail(
          "\"" + argument +
          "\" is not a regular file (a FIFO, a device or a folder cannot be a source)");
    if (read != WavRead::kOk)
      return reader->Fail("cannot read \"" + argument + "\" as a 16-bit mono PCM WAV file");
    parsed.source = VCARD_SOURCE_WAV;
    parsed.wav = std::move(samples);
  } else {
    return reader->Fail("source must be loopback, silence, counter, sine:HZ or wav:PATH, not \"" +
                        value + "\"");
  }
  *setup = std::move(parsed);
  return true;
}

// The number of names is the device's number of channels, so this runs after the last option, when
// both counts are final; 0 leaves a direction without channels.
void NameChannels(DeviceDescription* device, int32_t inputs, int32_t outputs) {
  device->inputNames.clear();
  device->outputNames.clear();
  for (int32_t n = 0; n < inputs; ++n) device->inputNames.push_back(DefaultChannelName(true, n));
  for (int32_t n = 0; n < outputs; ++n) device->outputNames.push_back(DefaultChannelName(false, n));
}

bool ParseOption(ListReader* reader, const std::string& option, DeviceDescription* device,
                 int32_t* inputs, int32_t* outputs) {
  // The flags must match exactly; "initfail=1" ends as an unknown option.
  if (option == "initfail") {
    device->initFails = true;
    return true;
  }
  if (option == "noclock") {
    device->clockNeverStarts = true;
    return true;
  }
  // Escapes are already resolved, so the first '=' splits even if it was escaped, and later ones
  // belong to the value: "driver=a=b" names the driver "a=b". A repeated option replaces the
  // earlier value.
  const size_t equals = option.find('=');
  const std::string key = option.substr(0, equals);
  const std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
  if (equals != std::string::npos && key == "driver") {
    device->driver = value;
    return true;
  }
  if (equals != std::string::npos && key == "source")
    return ParseSource(reader, value, &device->inputSource);
  if (equals != std::string::npos && (key == "in" || key == "out")) {
    if (!ParseCount(value, key == "in" ? inputs : outputs))
      return reader->Fail("channel count must be 0 to " + std::to_string(kMaxChannels));
    return true;
  }
  return reader->Fail("unknown option \"" + option + "\"");
}

} // namespace

std::string DefaultChannelName(bool input, int32_t channel) {
  // Channels count from 0 in the code and from 1 in their names: channel 0 is "Input 1".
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
  // After a failure this may still hold the entries read before the mistake, so a caller has to
  // look at the result before using it.
  devices->clear();
  ListReader reader(text, error);
  while (!reader.AtEnd()) {
    // Also steps over the ';' at which the previous entry stopped, so "A;;B" and "A;B" give the
    // same two devices.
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
      // A colon with nothing after it is accepted and leaves the defaults.
      while (!reader.AtEnd() && reader.Peek() != ';') {
        // ':' does not stop an option, so "source=sine:440" needs no escape, but a comma or
        // semicolon in a path does.
        if (!reader.ReadUntil(",;", &option)) return false;
        if (!ParseOption(&reader, option, &device, &inputs, &outputs)) return false;
        if (!reader.AtEnd() && reader.Peek() == ',') {
          reader.Skip();
          // Without this test the loop would end quietly on "A:in=1,", as no further option is
          // left to read.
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
