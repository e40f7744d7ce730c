// The device catalogue as a host sees it: records copied through the driver
// table after a rescan of the virtual card, their identifiers against digests
// computed outside the module (Python's hashlib), the library calls of a
// rescan, and the attach sequences that pick the run's device from the lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <iom/iom.h>

#include "harness/harness.h"
#include "hex.h"
#include "host_fixture.h"
#include "journal.h"
#include "module_loader.h"
#include "virtual_card/virtual_card.h"

namespace {

using Lines = std::vector<std::string>;
using Record = std::unique_ptr<IOM_DEVICE>;
using test_support::Hex;
using test_support::WithoutResults;

struct DeviceSetup {
  DeviceSetup(std::string name, int32_t inputs, int32_t outputs,
              std::vector<std::string> inputNames = {}, std::vector<std::string> outputNames = {},
              bool initFails = false)
      : name(std::move(name)), inputs(inputs), outputs(outputs), inputNames(std::move(inputNames)),
        outputNames(std::move(outputNames)), initFails(initFails) {}

  std::string name;
  int32_t inputs;
  int32_t outputs;
  std::vector<std::string> inputNames; // empty: the card's "Input n"
  std::vector<std::string> outputNames;
  bool initFails;
};

// "ABCD...ZAB...", n characters.
std::string Pattern(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

std::vector<std::string> DefaultNames(const char* stem, int32_t count) {
  std::vector<std::string> names;
  for (int32_t i = 1; i <= count; ++i) names.push_back(stem + std::to_string(i));
  return names;
}

void FromHex(const char* hex, uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    std::sscanf(hex + 2 * i, "%2x", &value);
    bytes[i] = static_cast<uint8_t>(value);
  }
}

Record ZeroRecord() {
  Record record(new IOM_DEVICE);
  std::memset(record.get(), 0, sizeof(IOM_DEVICE));
  return record;
}

// The record a host must receive: every field the module writes, zero
// everywhere else. The name is cut to 63 characters; the identifier is hashed
// from the whole name.
Record ExpectedRecord(bool output, const char* identifierHex, const std::string& deviceName,
                      const std::vector<std::string>& channelNames) {
  Record r = ZeroRecord();
  FromHex(identifierHex, r->identifier, sizeof r->identifier);
  r->headerWordA = output ? 0 : 32;
  r->headerWordB = 0;
  r->kind = output ? 4 : 2;
  if (output) std::memcpy(r->fileExtension, "wav", 4);
  r->channelCount = static_cast<int16_t>(channelNames.size());
  for (size_t i = 0; i < channelNames.size(); ++i) {
    std::memcpy(r->channelNames[i], channelNames[i].c_str(), channelNames[i].size() + 1);
  }
  r->formatWordA = 16;
  r->formatWordB = 2;
  r->formatRateA = 44100;
  r->formatRateB = 44100;
  const char* text = output ? "44100hz wav pcm" : "44100hz pcm";
  std::memcpy(r->formatText, text, std::strlen(text) + 1);
  r->formatCount = 1;
  std::memcpy(r->deviceName, deviceName.data(), std::min<size_t>(deviceName.size(), 63));
  return r;
}

::testing::AssertionResult SameBytes(const IOM_DEVICE& actual, const IOM_DEVICE& expected) {
  const auto* a = reinterpret_cast<const uint8_t*>(&actual);
  const auto* e = reinterpret_cast<const uint8_t*>(&expected);
  size_t first = sizeof(IOM_DEVICE);
  size_t differing = 0;
  for (size_t i = 0; i < sizeof(IOM_DEVICE); ++i) {
    if (a[i] != e[i]) {
      if (differing++ == 0) first = i;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << differing << " bytes differ, the first at offset " << first << ": "
         << static_cast<int>(a[first]) << " instead of " << static_cast<int>(e[first]);
}

Lines CallsStartingWith(const std::string& prefix) {
  return WithoutResults(test_support::JournalLines(prefix));
}

size_t CountOf(const Lines& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

class DeviceCatalogue : public test_support::HostFixture {
protected:
  void SetUp() override {
    vcard_reset();
    vcard_clear_devices();
    ASSERT_NE(Driver().pfnRescanDevices, nullptr) << test_support::TheHost().module.Error();
  }

  // Replaces the card's devices; the setups stay alive for the whole test.
  void Configure(const std::vector<DeviceSetup>& devices) {
    vcard_clear_devices();
    for (const DeviceSetup& setup : devices) {
      setups_.push_back(setup);
      const DeviceSetup& kept = setups_.back();
      pointers_.emplace_back();
      auto& inputNames = pointers_.back();
      for (const auto& n : kept.inputNames) inputNames.push_back(n.c_str());
      pointers_.emplace_back();
      auto& outputNames = pointers_.back();
      for (const auto& n : kept.outputNames) outputNames.push_back(n.c_str());
      VCARD_DEVICE_CONFIG config{};
      config.name = kept.name.c_str();
      config.inputs = kept.inputs;
      config.outputs = kept.outputs;
      config.inputNames = inputNames.empty() ? nullptr : inputNames.data();
      config.outputNames = outputNames.empty() ? nullptr : outputNames.data();
      config.initFails = kept.initFails ? 1 : 0;
      vcard_add_device(&config);
    }
  }

  void Rescan() { ASSERT_EQ(Driver().pfnRescanDevices(Context()), IOM_OK); }

  int32_t InputCount() {
    int32_t count = -1;
    EXPECT_EQ(Driver().pfnGetInputDeviceCount(Context(), &count), IOM_OK);
    return count;
  }
  int32_t OutputCount() {
    int32_t count = -1;
    EXPECT_EQ(Driver().pfnGetOutputDeviceCount(Context(), &count), IOM_OK);
    return count;
  }

  // A copy of a record; the destination starts as garbage so that every byte
  // must come from the module.
  Record Input(int32_t index) { return Copy(Driver().pfnGetInputDevice, index); }
  Record Output(int32_t index) { return Copy(Driver().pfnGetOutputDevice, index); }

  IOM_STREAM* OpenBlock(int32_t kind, int16_t channel) {
    IOM_STREAM* block = NewBlock(kind);
    block->channel = channel;
    OpenStream(block);
    return block;
  }

private:
  Record Copy(IOM_PFN_GET_DEVICE get, int32_t index) {
    Record record(new IOM_DEVICE);
    std::memset(record.get(), 0xA5, sizeof(IOM_DEVICE));
    EXPECT_EQ(get(Context(), index, record.get()), IOM_OK) << "record " << index;
    return record;
  }

  std::deque<DeviceSetup> setups_;
  std::deque<std::vector<const char*>> pointers_;
};

constexpr int32_t kCapture = IOM_STREAM_CAPTURE;
constexpr int32_t kPlayback = 1;

// Identity texts of 55 and 56 bytes (one and two blocks after padding), names
// of 0, 63, 64 and 106 characters, 8-bit characters, indexes of one and two
// digits. Two 64-character names that differ only in the last character are
// stored alike but named apart.
struct IdentifierCase {
  int32_t index;
  std::string name;
  const char* identifier; // first 16 bytes of SHA-1(GUID text, "%u" of index, name)
};

const std::vector<IdentifierCase>& IdentifierCases() {
  static const std::vector<IdentifierCase> cases = {
      {0, "", "cae6df76f7126fd82bd12bf5aadd924e"},
      {0, "Virtual Card", "3b86805ddfd158e3f98b489b516b10b7"},
      {9, Pattern(18), "f23c537baeec6910fa01bb4886b5a544"},
      {9, Pattern(19), "dfb8f54ffaf59e74f45cb6ec36ef8ffc"},
      {9, Pattern(63), "615d4e65be93ed089d3744b269090249"},
      {10, Pattern(63) + "X", "d101650e572a351911178f39d5d48cd8"},
      {10, Pattern(63) + "Y", "6b23a0b67e4dc77d78843e168aff76a8"},
      {11, "Gr\xE4te \xA9\xFF", "e8f6f9acbae8d36432806de1318df7fc"},
      {12, "", "6301511cf4b9df7d3992a046761a5f2a"},
      {12, Pattern(100) + "\xE4\xF6\xFC\xDF\xA9\xFF", "44b8daaa972c582851f130ccfed85934"},
  };
  return cases;
}

TEST_F(DeviceCatalogue, IdentifiersAndNamesMatchDigestsComputedOutside) {
  for (const IdentifierCase& c : IdentifierCases()) {
    SCOPED_TRACE("index " + std::to_string(c.index) + ", name of " + std::to_string(c.name.size()) +
                 " characters");
    std::vector<DeviceSetup> devices;
    for (int32_t i = 0; i < c.index; ++i) devices.push_back({"Filler " + std::to_string(i), 1, 1});
    devices.push_back({c.name, 2, 2});
    Configure(devices);
    Rescan();
    ASSERT_EQ(InputCount(), c.index + 1);
    ASSERT_EQ(OutputCount(), c.index + 1);
    Record input = Input(c.index);
    Record output = Output(c.index);
    EXPECT_EQ(Hex(input->identifier, 16), c.identifier);
    EXPECT_EQ(Hex(output->identifier, 16), c.identifier);

    char expectedName[64] = {};
    std::memcpy(expectedName, c.name.data(), std::min<size_t>(c.name.size(), 63));
    EXPECT_EQ(std::memcmp(input->deviceName, expectedName, 64), 0);
    EXPECT_EQ(std::memcmp(output->deviceName, expectedName, 64), 0);
  }
}

TEST_F(DeviceCatalogue, RecordsMatchByteForByteAndSurviveASecondRescan) {
  const std::vector<std::string> inputs = {"Mic 1", "\xC9tage 2",
                                           "Line input, left channel, 31 ch"};
  const std::vector<std::string> outputs = {"Main L", "Main R"};
  Configure({{"Studio Interface", 3, 2, inputs, outputs}});
  Rescan();
  ASSERT_EQ(InputCount(), 1);
  ASSERT_EQ(OutputCount(), 1);
  const char* identifier = "78b6d47824b3818d0b44933ead47d4ec";
  Record input = Input(0);
  Record output = Output(0);
  EXPECT_TRUE(SameBytes(*input, *ExpectedRecord(false, identifier, "Studio Interface", inputs)));
  EXPECT_TRUE(SameBytes(*output, *ExpectedRecord(true, identifier, "Studio Interface", outputs)));

  Rescan();
  ASSERT_EQ(InputCount(), 1);
  ASSERT_EQ(OutputCount(), 1);
  EXPECT_TRUE(SameBytes(*Input(0), *input));
  EXPECT_TRUE(SameBytes(*Output(0), *output));
}

// The record has 64 name slots: a larger device is described by its first 64
// channels, and the module never asks for channel 64 or beyond.
TEST_F(DeviceCatalogue, WideDevicesKeepTheirFirst64Channels) {
  const char* identifier = "3e8d0e32a3eecb0ffeeaf82125890fe6";
  for (int32_t channels : {63, 64, 65, 200}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    Configure({{"Wide", channels, channels}});
    test_support::ClearJournal();
    Rescan();
    ASSERT_EQ(InputCount(), 1);
    ASSERT_EQ(OutputCount(), 1);
    const int32_t kept = std::min(channels, 64);
    EXPECT_TRUE(SameBytes(
        *Input(0), *ExpectedRecord(false, identifier, "Wide", DefaultNames("Input ", kept))));
    EXPECT_TRUE(SameBytes(
        *Output(0), *ExpectedRecord(true, identifier, "Wide", DefaultNames("Output ", kept))));

    const Lines queries = CallsStartingWith("BASS_ASIO_ChannelGetInfo");
    for (int flag = 0; flag <= 1; ++flag) {
      const std::string stem = "BASS_ASIO_ChannelGetInfo(" + std::to_string(flag) + ", ";
      EXPECT_EQ(CountOf(queries, stem + "64, ptr)"), 0u) << "flag " << flag;
      // The probe's channel 0, then the description's 0 .. 63 (and a last
      // failing query when the device has fewer channels).
      EXPECT_EQ(CountOf(queries, stem + "0, ptr)"), 2u) << "flag " << flag;
      EXPECT_EQ(CountOf(queries, stem + "63, ptr)"), 1u) << "flag " << flag;
    }
    EXPECT_EQ(queries.size(), 2u * (1 + std::min(channels + 1, 64)));
  }
}

TEST_F(DeviceCatalogue, SameNameAtTwoIndexesGivesTwoRecords) {
  Configure({{"Twin", 1, 1}, {"Twin", 1, 1}});
  Rescan();
  ASSERT_EQ(InputCount(), 2);
  ASSERT_EQ(OutputCount(), 2);
  EXPECT_EQ(Hex(Input(0)->identifier, 16), "7f40dd3931d77fe8333894a7ac07bf67");
  EXPECT_EQ(Hex(Input(1)->identifier, 16), "f38689c50398db05e77e3ad0d40a2f18");
  EXPECT_EQ(Hex(Output(0)->identifier, 16), "7f40dd3931d77fe8333894a7ac07bf67");
  EXPECT_EQ(Hex(Output(1)->identifier, 16), "f38689c50398db05e77e3ad0d40a2f18");
  EXPECT_STREQ(Input(1)->deviceName, "Twin");
}

// Within one rescan two records can share an identifier only when identity
// texts run together: "1" + "2abc" and "12" + "abc" hash the same text. The
// later record is dropped from each list.
TEST_F(DeviceCatalogue, ARecordWithAListedIdentifierIsDropped) {
  std::vector<DeviceSetup> devices;
  for (int32_t i = 0; i <= 12; ++i) devices.push_back({"Card " + std::to_string(i), 1, 1});
  devices[1].name = "2abc";
  devices[12].name = "abc";
  Configure(devices);
  Rescan();
  ASSERT_EQ(InputCount(), 12);
  ASSERT_EQ(OutputCount(), 12);
  EXPECT_EQ(Hex(Input(1)->identifier, 16), "e1f2b73a3cc20eb9bdf0b75663b888da");
  EXPECT_STREQ(Input(11)->deviceName, "Card 11");
  EXPECT_STREQ(Output(11)->deviceName, "Card 11");
}

// Inputs only, none, outputs only, both, and a device that cannot be opened.
const std::vector<DeviceSetup>& MixedDevices() {
  static const std::vector<DeviceSetup> devices = {
      {"Mic", 2, 0},
      {"Silent", 0, 0},
      {"Speaker", 0, 3},
      {"Duplex", 1, 1},
      {"Broken", 2, 2, {}, {}, true},
  };
  return devices;
}

TEST_F(DeviceCatalogue, EachDirectionListsTheDevicesThatHaveItsChannelZero) {
  Configure(MixedDevices());
  Rescan();
  ASSERT_EQ(InputCount(), 2);
  ASSERT_EQ(OutputCount(), 2);
  Record mic = Input(0);
  Record duplexIn = Input(1);
  Record speaker = Output(0);
  Record duplexOut = Output(1);
  EXPECT_STREQ(mic->deviceName, "Mic");
  EXPECT_EQ(mic->channelCount, 2);
  EXPECT_STREQ(duplexIn->deviceName, "Duplex");
  EXPECT_EQ(duplexIn->kind, IOM_DEVICE_KIND_INPUT);
  EXPECT_STREQ(speaker->deviceName, "Speaker");
  EXPECT_EQ(speaker->channelCount, 3);
  EXPECT_STREQ(duplexOut->deviceName, "Duplex");
  EXPECT_EQ(duplexOut->kind, IOM_DEVICE_KIND_OUTPUT);
  EXPECT_EQ(std::memcmp(duplexIn->identifier, duplexOut->identifier, 16), 0);

  Record beyond = ZeroRecord();
  EXPECT_EQ(Driver().pfnGetInputDevice(Context(), 2, beyond.get()), IOM_E_NODEVICE);
  EXPECT_EQ(Driver().pfnGetOutputDevice(Context(), 2, beyond.get()), IOM_E_NODEVICE);
}

TEST_F(DeviceCatalogue, NoDevicesLeavesBothListsEmpty) {
  Configure({{"Mic", 1, 0}});
  Rescan();
  ASSERT_EQ(InputCount(), 1);
  Configure({});
  Rescan();
  EXPECT_EQ(InputCount(), 0);
  EXPECT_EQ(OutputCount(), 0);
  Record destination = ZeroRecord();
  EXPECT_EQ(Driver().pfnGetInputDevice(Context(), 0, destination.get()), IOM_E_NODEVICE);
}

// The probe opens the device, but the description's open fails: the record is
// still listed, with no channels and every format field written.
TEST_F(DeviceCatalogue, ADeviceThatCannotBeDescribedIsListedWithoutChannels) {
  Configure({{"Flaky", 2, 2}});
  harness_fault_set("BASS_ASIO_Init", 1, 1);
  Rescan();
  ASSERT_EQ(InputCount(), 1);
  ASSERT_EQ(OutputCount(), 1);
  const char* identifier = "f14e4cae3b3b54efe9f400a739e18849";
  EXPECT_TRUE(SameBytes(*Input(0), *ExpectedRecord(false, identifier, "Flaky", {})));
  EXPECT_TRUE(SameBytes(*Output(0),
                        *ExpectedRecord(true, identifier, "Flaky", DefaultNames("Output ", 2))));
}

// Per index: the device's info, the probe (open, channel 0 of each direction,
// free), then one open-loop-free per record; one last info query ends the
// enumeration. Each open is freed before the next, so no two devices are ever
// open at once.
TEST_F(DeviceCatalogue, RescanCallsTheLibraryInOrder) {
  Configure(MixedDevices());
  test_support::ClearJournal();
  Rescan();
  Lines expected;
  int32_t index = 0;
  for (const DeviceSetup& setup : MixedDevices()) {
    const std::string i = std::to_string(index);
    expected.push_back("BASS_ASIO_GetDeviceInfo(" + i + ", ptr)");
    expected.push_back("BASS_ASIO_Init(" + i + ")");
    expected.push_back("BASS_ASIO_ChannelGetInfo(1, 0, ptr)");
    expected.push_back("BASS_ASIO_ChannelGetInfo(0, 0, ptr)");
    expected.push_back("BASS_ASIO_Free()");
    for (int flag = 1; flag >= 0; --flag) {
      const int32_t channels = flag == 1 ? setup.inputs : setup.outputs;
      if (channels == 0 || setup.initFails) continue;
      expected.push_back("BASS_ASIO_Init(" + i + ")");
      for (int32_t c = 0; c <= channels; ++c) {
        expected.push_back("BASS_ASIO_ChannelGetInfo(" + std::to_string(flag) + ", " +
                           std::to_string(c) + ", ptr)");
      }
      expected.push_back("BASS_ASIO_Free()");
    }
    ++index;
  }
  expected.push_back("BASS_ASIO_GetDeviceInfo(" + std::to_string(index) + ", ptr)");
  const Lines lines = test_support::JournalLines();
  EXPECT_EQ(WithoutResults(lines), expected);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), expected.back() + " = 0");
  EXPECT_EQ(vcard_open_device(), -1);
}

// Mic is the first input record (index 0), Speaker the first output record
// (index 1).
const std::vector<DeviceSetup>& RunDevices() {
  static const std::vector<DeviceSetup> devices = {
      {"Mic", 2, 0}, {"Speaker", 0, 2}, {"Duplex", 2, 2}};
  return devices;
}

TEST_F(DeviceCatalogue, PlaybackAttachOpensTheFirstOutputDeviceAndTheDecoder) {
  for (bool initFails : {false, true}) {
    SCOPED_TRACE(initFails ? "open fails" : "open succeeds");
    Configure(RunDevices());
    Rescan();
    IOM_STREAM* block = OpenBlock(kPlayback, 0);
    if (initFails) harness_fault_set("BASS_ASIO_Init", 0, 1);
    test_support::ClearJournal();
    Attach(block);
    const Lines lines = test_support::JournalLines();
    const Lines expected = {"BASS_ASIO_Init(1)", "BASS_SetConfig(1, 0)",
                            "BASS_Init(1, 44100, 2, null, null)"};
    EXPECT_EQ(WithoutResults(lines), expected);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), initFails ? "BASS_ASIO_Init(1) = 0" : "BASS_ASIO_Init(1) = 1");
    StopAll();
    harness_fault_clear_all();
  }
}

TEST_F(DeviceCatalogue, CaptureOpenedRunUsesTheFirstInputDeviceAndNoDecoder) {
  Configure({{"Speaker", 0, 2}, {"Mic", 2, 0}, {"Duplex", 2, 2}});
  Rescan();
  IOM_STREAM* capture = OpenBlock(kCapture, 0);
  IOM_STREAM* playback = OpenBlock(kPlayback, 0);
  test_support::ClearJournal();
  Attach(capture);
  Attach(playback);
  EXPECT_EQ(WithoutResults(test_support::JournalLines()), Lines{"BASS_ASIO_Init(1)"});

  test_support::ClearJournal();
  StopAll();
  const Lines stop = WithoutResults(test_support::JournalLines());
  ASSERT_GE(stop.size(), 2u);
  EXPECT_EQ(stop[stop.size() - 2], "BASS_ASIO_Free()");
  EXPECT_EQ(stop.back(), "BASS_Free()");
  EXPECT_EQ(CountOf(stop, "BASS_Init(1, 44100, 2, null, null)"), 0u);
}

TEST_F(DeviceCatalogue, AFailedOpenIsRetriedByTheNextAttach) {
  Configure(RunDevices());
  Rescan();
  IOM_STREAM* playback = OpenBlock(kPlayback, 0);
  IOM_STREAM* capture = OpenBlock(kCapture, 0);
  IOM_STREAM* later = OpenBlock(kPlayback, 1);
  harness_fault_set("BASS_ASIO_Init", 0, 1);
  test_support::ClearJournal();
  Attach(playback);
  EXPECT_EQ(test_support::JournalLines("BASS_ASIO_Init"), Lines{"BASS_ASIO_Init(1) = 0"});

  test_support::ClearJournal();
  Attach(capture);
  EXPECT_EQ(test_support::JournalLines(), Lines{"BASS_ASIO_Init(0) = 1"});

  test_support::ClearJournal();
  Attach(later);
  EXPECT_TRUE(test_support::JournalLines().empty());
}

// A capture stream attached twice is started twice (the second start finds
// its worker running and does nothing: one enable) and halted twice (two
// channel resets).
TEST_F(DeviceCatalogue, ABlockAttachedTwiceIsStartedAndHaltedTwice) {
  Configure(RunDevices());
  Rescan();
  IOM_STREAM* capture = OpenBlock(kCapture, 1);
  Attach(capture);
  Attach(capture);
  test_support::ClearJournal();
  StartAll();
  const Lines start = CallsStartingWith("BASS_ASIO_ChannelEnable");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0], "BASS_ASIO_ChannelEnable(1, 1, ptr, ptr)");

  test_support::ClearJournal();
  StopAll();
  EXPECT_EQ(CallsStartingWith("BASS_ASIO_ChannelReset"),
            (Lines{"BASS_ASIO_ChannelReset(1, 1, 1)", "BASS_ASIO_ChannelReset(1, 1, 1)"}));
}

// The rescan empties the active set without halting: the next StartAll starts
// nothing, the next StopAll halts nothing, and the run's device is still
// closed by that StopAll.
TEST_F(DeviceCatalogue, RescanWhileAttachedForgetsTheStreamsWithoutHaltingThem) {
  Configure({{"Duplex", 2, 2}});
  Rescan();
  IOM_STREAM* capture = OpenBlock(kCapture, 0);
  IOM_STREAM* playback = OpenBlock(kPlayback, 1);
  Attach(capture);
  Attach(playback);
  test_support::ClearJournal();
  StartAll();
  EXPECT_EQ(CountOf(CallsStartingWith("BASS_ASIO_ChannelEnable"),
                    "BASS_ASIO_ChannelEnable(1, 0, ptr, ptr)"),
            1u);

  Rescan();
  EXPECT_EQ(InputCount(), 1);
  EXPECT_EQ(OutputCount(), 1);

  test_support::ClearJournal();
  StartAll();
  EXPECT_TRUE(CallsStartingWith("BASS_ASIO_ChannelEnable").empty());

  test_support::ClearJournal();
  StopAll();
  const Lines stop = WithoutResults(test_support::JournalLines());
  EXPECT_EQ(stop, (Lines{"BASS_ASIO_Free()", "BASS_Free()"}));
}

// A run on Speaker (index 1) while Mic (index 0, inputs only) is probed: the
// run's device is closed before the enumeration, so Mic is probed itself and
// gets no output record.
TEST_F(DeviceCatalogue, RescanDuringARunProbesEveryDeviceItself) {
  Configure({{"Mic", 2, 0}, {"Speaker", 0, 2}});
  Rescan();
  Attach(OpenBlock(kPlayback, 0));
  ASSERT_EQ(vcard_open_device(), 1);
  test_support::ClearJournal();
  Rescan();
  const Lines calls = WithoutResults(test_support::JournalLines());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "BASS_ASIO_Free()");
  ASSERT_EQ(InputCount(), 1);
  ASSERT_EQ(OutputCount(), 1);
  EXPECT_STREQ(Input(0)->deviceName, "Mic");
  EXPECT_STREQ(Output(0)->deviceName, "Speaker");
  EXPECT_EQ(Output(0)->channelCount, 2);
  EXPECT_EQ(vcard_open_device(), -1);
}

} // namespace
