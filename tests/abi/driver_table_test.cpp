// The host's first contact: the export, the descriptor, the thirteen driver
// slots, the per-stream entry rule, and the library calls of StartAll and
// StopAll that need no device record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <iom/iom.h>

#include "journal.h"
#include "module_loader.h"
#include "target_facts.h"
#include "virtual_card/virtual_card.h"

namespace {

using test_support::JournalCalls;
using test_support::TheHost;

// A nonzero fill tells a byte the module left alone from one it set to zero.
constexpr unsigned char kHostFill = 0xA5;

// The memset covers padding as well, so tests can check fixed offsets and compare whole
// descriptors with known contents. The version goes in last because the fill would overwrite it.
IOM_DRIVER FilledDescriptor(uint16_t first, uint16_t second) {
  IOM_DRIVER d;
  std::memset(&d, kHostFill, sizeof d);
  d.hostVersion[0] = first;
  d.hostVersion[1] = second;
  return d;
}

// Raw bytes let a test check fixed offsets without relying on field names.
const unsigned char* Bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// Returns the export's address, so GetTheDriver()(&desc) looks it up first and then calls it.
IOM_PFN_GET_THE_DRIVER GetTheDriver() { return TheHost().module.ByName(); }

// The tests share one loaded module and one driver descriptor, so state can carry over between
// them. StopAll at both ends clears away a run, but neither hook rescans, which is why the test
// expecting zero records depends on its place in the order.
class DriverTable : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(TheHost().module.Loaded()) << TheHost().module.Error();
    d = &TheHost().driver;
    // A run left over from earlier is ended before the card beneath it is reset.
    d->pfnStopAll(d->driverContext, 0);
    vcard_reset();
  }
  void TearDown() override { d->pfnStopAll(d->driverContext, 0); }

  // Borrowed from TheHost(); the fixture neither fills nor frees it.
  IOM_DRIVER* d = nullptr;
};

// Runs first in this program: nothing has been rescanned yet.
TEST_F(DriverTable, BeforeAnyRescanThereAreNoRecords) {
  // Starting from -1 proves the call wrote the zero; an untouched variable would fail the next
  // check.
  int32_t count = -1;
  EXPECT_EQ(d->pfnGetInputDeviceCount(d->driverContext, &count), IOM_OK);
  EXPECT_EQ(count, 0);
  count = -1;
  EXPECT_EQ(d->pfnGetOutputDeviceCount(d->driverContext, &count), IOM_OK);
  EXPECT_EQ(count, 0);
  IOM_DEVICE record;
  EXPECT_EQ(d->pfnGetInputDevice(d->driverContext, 0, &record), IOM_E_NODEVICE);
  // Index 0 is just as absent here as in the call above, so the different answer shows that a null
  // record is refused before the index is looked at.
  EXPECT_EQ(d->pfnGetInputDevice(d->driverContext, 0, nullptr), IOM_E_INVALIDARG);
}

TEST_F(DriverTable, ExportIsFoundByNameAndOrdinalOne) {
  ASSERT_NE(GetTheDriver(), nullptr);
  if (test_support::ExportsHaveOrdinals()) {
    EXPECT_EQ(TheHost().module.ByOrdinal(), GetTheDriver());
  }
}

TEST_F(DriverTable, SuccessfulCallWritesExactlyTheModuleFields) {
  IOM_DRIVER desc = FilledDescriptor(0, 1);
  // 7 and 9 differ from the module's own 0 and 1, so the checks below pass only if the call
  // overwrites what the host left there.
  desc.moduleVersion[0] = 7;
  desc.moduleVersion[1] = 9;
  ASSERT_EQ(GetTheDriver()(&desc), IOM_OK);
  const unsigned char* b = Bytes(&desc);

  EXPECT_EQ(desc.hostVersion[0], 0);
  EXPECT_EQ(desc.hostVersion[1], 1);
  EXPECT_EQ(desc.moduleVersion[0], 0);
  EXPECT_EQ(desc.moduleVersion[1], 1);
  // The 36 characters of the id fill bytes 8 to 43 and the name follows directly at 44, so there
  // is no terminator between them.
  EXPECT_EQ(std::memcmp(b + 8, "CDEEF361-5BB6-453E-B625-01FB5D253120", 36), 0);
  EXPECT_EQ(std::memcmp(b + 44, "ASIO IO Module", 14), 0);
  // The name's 14 characters end at byte 57. The rest up to 107 must be zeroed, while 108 to 111
  // must keep the host's fill, so a module that cleared the whole descriptor would fail.
  for (int i = 58; i < 108; ++i) EXPECT_EQ(b[i], 0) << "byte " << i;
  for (int i = 108; i < 112; ++i) EXPECT_EQ(b[i], kHostFill) << "byte " << i;
  EXPECT_EQ(desc.attributeA, 1);
  EXPECT_EQ(desc.attributeB, 0);
  EXPECT_NE(desc.driverContext, nullptr);
  // The slots have different function types; casting them to plain pointers lets one loop check
  // all thirteen.
  const void* slots[] = {reinterpret_cast<const void*>(desc.pfnReserved0),
                         reinterpret_cast<const void*>(desc.pfnReserved1),
                         reinterpret_cast<const void*>(desc.pfnRescanDevices),
                         reinterpret_cast<const void*>(desc.pfnGetInputDeviceCount),
                         reinterpret_cast<const void*>(desc.pfnGetOutputDeviceCount),
                         reinterpret_cast<const void*>(desc.pfnGetInputDevice),
                         reinterpret_cast<const void*>(desc.pfnGetOutputDevice),
                         reinterpret_cast<const void*>(desc.pfnOpenStream),
                         reinterpret_cast<const void*>(desc.pfnCloseStream),
                         reinterpret_cast<const void*>(desc.pfnAttachStream),
                         reinterpret_cast<const void*>(desc.pfnDetachStream),
                         reinterpret_cast<const void*>(desc.pfnStartAll),
                         reinterpret_cast<const void*>(desc.pfnStopAll)};
  for (const void* slot : slots) EXPECT_NE(slot, nullptr);
}

TEST_F(DriverTable, RefusedCallsLeaveTheDescriptorAsTheHostWroteIt) {
  EXPECT_EQ(GetTheDriver()(nullptr), IOM_E_FAIL);
  // The version must match exactly and is not a minimum: with 0,1 accepted, both 0,0 and 0,2 are
  // refused, and 1,1 and 0xFFFF,1 show that the first number counts too.
  const uint16_t versions[][2] = {{0, 2}, {1, 0}, {1, 1}, {0, 0}, {0xFFFF, 1}};
  for (const auto& v : versions) {
    IOM_DRIVER desc = FilledDescriptor(v[0], v[1]);
    IOM_DRIVER before = desc;
    EXPECT_EQ(GetTheDriver()(&desc), IOM_E_VERSION) << v[0] << "," << v[1];
    EXPECT_EQ(std::memcmp(&desc, &before, sizeof desc), 0) << v[0] << "," << v[1];
  }
}

TEST_F(DriverTable, RepeatedCallsGiveTheSameContextAndSlots) {
  IOM_DRIVER first = FilledDescriptor(0, 1);
  // Both descriptors start with identical bytes, so any difference after the calls comes from the
  // module.
  IOM_DRIVER second = FilledDescriptor(0, 1);
  ASSERT_EQ(GetTheDriver()(&first), IOM_OK);
  ASSERT_EQ(GetTheDriver()(&second), IOM_OK);
  EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
  EXPECT_EQ(first.driverContext, d->driverContext);
}

TEST_F(DriverTable, SlotsIgnoreTheDriverContext) {
  int dummy = 0;
  // Null and the address of an unrelated int: a slot that used its context argument as module
  // state would crash or answer differently.
  for (void* context : {static_cast<void*>(nullptr), static_cast<void*>(&dummy)}) {
    int32_t count = -1;
    EXPECT_EQ(d->pfnReserved0(context), IOM_OK);
    d->pfnReserved1(context);
    EXPECT_EQ(d->pfnGetInputDeviceCount(context, &count), IOM_OK);
    // The expected count is read through the real context because it depends on what was last
    // rescanned, so no fixed number would do.
    int32_t expected = -1;
    d->pfnGetInputDeviceCount(d->driverContext, &expected);
    EXPECT_EQ(count, expected);
    EXPECT_EQ(d->pfnGetOutputDevice(context, 0, nullptr), IOM_E_INVALIDARG);
    EXPECT_EQ(d->pfnStartAll(context, 0), IOM_OK);
    EXPECT_EQ(d->pfnStopAll(context, 0), IOM_OK);
  }
}

TEST_F(DriverTable, DeviceCopiesOutsideTheListsAreRefusedWithoutWriting) {
  // Removing the card's devices is not enough by itself; the rescan that follows makes the
  // module's lists empty.
  vcard_clear_devices();
  ASSERT_EQ(d->pfnRescanDevices(d->driverContext), IOM_OK);
  // Raw storage of exactly one record, so that every byte can be checked after all the refused
  // calls.
  std::vector<unsigned char> buffer(sizeof(IOM_DEVICE), kHostFill);
  auto* record = reinterpret_cast<IOM_DEVICE*>(buffer.data());
  // Below the range, the first index past an empty list, one beyond that, and the largest int32_t,
  // where careless index arithmetic would overflow.
  for (int32_t index : {-1, 0, 1, 0x7FFFFFFF}) {
    EXPECT_EQ(d->pfnGetInputDevice(d->driverContext, index, record), IOM_E_NODEVICE);
    EXPECT_EQ(d->pfnGetOutputDevice(d->driverContext, index, record), IOM_E_NODEVICE);
    EXPECT_EQ(d->pfnGetInputDevice(d->driverContext, index, nullptr), IOM_E_INVALIDARG);
    EXPECT_EQ(d->pfnGetOutputDevice(d->driverContext, index, nullptr), IOM_E_INVALIDARG);
  }
  for (unsigned char byte : buffer) ASSERT_EQ(byte, kHostFill);
  // A missing count pointer is a clean no-op.
  EXPECT_EQ(d->pfnGetInputDeviceCount(d->driverContext, nullptr), IOM_OK);
  EXPECT_EQ(d->pfnGetOutputDeviceCount(d->driverContext, nullptr), IOM_OK);
}

TEST_F(DriverTable, StreamOperationsRefuseMissingBlocksAndStreams) {
  EXPECT_EQ(d->pfnOpenStream(d->driverContext, nullptr), IOM_E_INVALIDARG);
  EXPECT_EQ(d->pfnAttachStream(d->driverContext, nullptr), IOM_E_INVALIDARG);
  EXPECT_EQ(d->pfnDetachStream(d->driverContext, nullptr), IOM_E_INVALIDARG);
  // Close gives no result to check; returning normally is the test.
  d->pfnCloseStream(d->driverContext, nullptr);
  for (int32_t kind : {0, 1}) {
    // A zeroed block has a null moduleStream, as if the host had never opened it.
    IOM_STREAM block{};
    block.kind = kind;
    EXPECT_EQ(d->pfnAttachStream(d->driverContext, &block), IOM_E_INVALIDARG);
    EXPECT_EQ(d->pfnDetachStream(d->driverContext, &block), IOM_E_INVALIDARG);
    d->pfnCloseStream(d->driverContext, &block);
  }
  test_support::ClearJournal();
  d->pfnStartAll(d->driverContext, 0);
  // Start as the only library call shows that the refused attaches left nothing in the active set.
  EXPECT_EQ(JournalCalls(), std::vector<std::string>{"BASS_ASIO_Start"});
}

TEST_F(DriverTable, OpeningAnOpenBlockFailsAndKeepsItsSlots) {
  for (int32_t kind : {0, 1}) {
    IOM_STREAM block{};
    block.kind = kind;
    ASSERT_EQ(d->pfnOpenStream(d->driverContext, &block), IOM_OK);
    // Taken after the first open, so the comparison covers moduleStream as well as the slots. A
    // second open that replaced the pointer would lose the first stream object.
    IOM_STREAM before = block;
    EXPECT_EQ(d->pfnOpenStream(d->driverContext, &block), IOM_E_FAIL);
    EXPECT_EQ(std::memcmp(&block, &before, sizeof block), 0);
    d->pfnCloseStream(d->driverContext, &block);
    EXPECT_EQ(block.moduleStream, nullptr);
    // Closed, the block may be opened again.
    ASSERT_EQ(d->pfnOpenStream(d->driverContext, &block), IOM_OK);
    d->pfnCloseStream(d->driverContext, &block);
  }
}

// Every slot a stream offers answers IOM_E_FAIL without a block, and for a
// block that has no stream object.
TEST_F(DriverTable, EveryStreamSlotAppliesTheEntryRule) {
  for (int32_t kind : {0, 1}) {
    IOM_STREAM open{};
    open.kind = kind;
    ASSERT_EQ(d->pfnOpenStream(d->driverContext, &open), IOM_OK);
    // The copy keeps the slots but has no stream object, while the original keeps its pointer so
    // that the stream can still be closed at the end.
    IOM_STREAM empty = open;
    empty.moduleStream = nullptr;
    IOM_STREAM_PARAMS params{};
    char path[513] = {};
    int offered = 0;
    for (IOM_STREAM* block : {static_cast<IOM_STREAM*>(nullptr), &empty}) {
      // A slot this kind does not offer is null and is skipped; the total below catches one that
      // is missing or unexpected.
      if (auto f = open.pfnUnsupportedA) {
        EXPECT_EQ(f(block), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnGetSource) {
        EXPECT_EQ(f(block, path), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnSetSource) {
        EXPECT_EQ(f(block, "x.wav"), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnSetParams) {
        EXPECT_EQ(f(block, &params), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnGetInfo) {
        EXPECT_EQ(f(block, &params), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnUnsupportedB) {
        EXPECT_EQ(f(block), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnPlay) {
        EXPECT_EQ(f(block, 1), IOM_E_FAIL);
        ++offered;
      }
      if (auto f = open.pfnStop) {
        EXPECT_EQ(f(block), IOM_E_FAIL);
        ++offered;
      }
    }
    // Each offered slot is called twice, once per bad block: 2 slots give 4 calls for kind 0, and
    // 8 slots give 16 for kind 1.
    EXPECT_EQ(offered, kind == 0 ? 2 * 2 : 2 * 8) << "kind " << kind;
    // The refused calls must not have written to the caller's buffers either.
    EXPECT_EQ(params.validMask, 0);
    EXPECT_EQ(path[0], 0);
    d->pfnCloseStream(d->driverContext, &open);
  }
}

TEST_F(DriverTable, StartAllWithNothingAttachedStillStartsTheDevice) {
  test_support::ClearJournal();
  // The 12345 must not reach the library, whose journaled call still shows 0.
  EXPECT_EQ(d->pfnStartAll(d->driverContext, 12345), IOM_OK);
  // No device is open, so the start itself fails; it is made all the same.
  EXPECT_EQ(test_support::JournalLines(), std::vector<std::string>{"BASS_ASIO_Start(0) = 0"});
}

TEST_F(DriverTable, StopAllOnAClosedDeviceFreesNeitherLibrary) {
  IOM_STREAM capture{};
  ASSERT_EQ(d->pfnOpenStream(d->driverContext, &capture), IOM_OK);
  vcard_clear_devices(); // nothing to open: the run stays closed
  d->pfnRescanDevices(d->driverContext);
  ASSERT_EQ(d->pfnAttachStream(d->driverContext, &capture), IOM_OK);
  // Cleared after the attach, so the journal holds only what StopAll itself calls.
  test_support::ClearJournal();
  EXPECT_EQ(d->pfnStopAll(d->driverContext, 0), IOM_OK);
  for (const std::string& call : JournalCalls()) {
    EXPECT_NE(call, "BASS_ASIO_Free");
    EXPECT_NE(call, "BASS_Free");
  }
  // The halt of the attached capture stream did reach the library.
  EXPECT_NE(JournalCalls(), std::vector<std::string>{});
  d->pfnCloseStream(d->driverContext, &capture);
}

TEST_F(DriverTable, StopAllThenStartAllStartsNoStream) {
  IOM_STREAM capture{};
  ASSERT_EQ(d->pfnOpenStream(d->driverContext, &capture), IOM_OK);
  ASSERT_EQ(d->pfnAttachStream(d->driverContext, &capture), IOM_OK);
  // StopAll also empties the active set, so the stream would need a new attach before it could run
  // again.
  d->pfnStopAll(d->driverContext, 0);
  test_support::ClearJournal();
  d->pfnStartAll(d->driverContext, 0);
  EXPECT_EQ(JournalCalls(), std::vector<std::string>{"BASS_ASIO_Start"});
  d->pfnCloseStream(d->driverContext, &capture);
}

// With no device listed in the stream's direction there is no record to take
// an index from: the attach opens nothing, and the stream is attached anyway.
TEST_F(DriverTable, AttachWithAnEmptyDeviceListOpensNothing) {
  vcard_clear_devices();
  d->pfnRescanDevices(d->driverContext);
  for (int32_t kind : {0, 1}) {
    IOM_STREAM block{};
    block.kind = kind;
    ASSERT_EQ(d->pfnOpenStream(d->driverContext, &block), IOM_OK);
    // Cleared after the open, so that any call listed below comes from the attach.
    test_support::ClearJournal();
    EXPECT_EQ(d->pfnAttachStream(d->driverContext, &block), IOM_OK);
    EXPECT_EQ(JournalCalls(), std::vector<std::string>{}) << "kind " << kind;
    EXPECT_EQ(d->pfnDetachStream(d->driverContext, &block), IOM_OK);
    // Ends the run before the block goes away, so the second kind starts from the same state as
    // the first.
    d->pfnStopAll(d->driverContext, 0);
    d->pfnCloseStream(d->driverContext, &block);
  }
}

} // namespace
