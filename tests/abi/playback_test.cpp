// A playback stream through the host interface, on the virtual card with real
// decoded files: its entries and values, what the card receives for each play,
// the reports, and the requests that end a play.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "playback_fixture.h"

namespace playback_test {
namespace {

using test_support::ClearJournal;
using test_support::JournalCalls;
using test_support::JournalLines;

// A substring match, so a test can look for arguments or a result such as ") = 0" without spelling
// out the whole journal line. An empty list gives false.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// `wanted` appears in `calls` in this order, other calls between allowed.
::testing::AssertionResult InOrder(const std::vector<std::string>& calls,
                                   const std::vector<std::string>& wanted) {
  // Counts the wanted entries matched so far. Each call can match one entry at most, so a name
  // wanted twice must be called twice. With wanted {A, B} and calls A, C, B, next goes 1, 1, 2 and
  // the check succeeds.
  size_t next = 0;
  for (const std::string& call : calls) {
    // The bound comes first: once the last entry is matched, wanted[next] would read past the end.
    if (next < wanted.size() && call == wanted[next]) ++next;
  }
  if (next == wanted.size()) return ::testing::AssertionSuccess();
  // Names the first entry left unmatched. It may still occur in the calls, but only before the
  // entry it should follow.
  return ::testing::AssertionFailure() << "missing " << wanted[next] << " (in order)";
}

// Keeps only the calls whose name begins with the ASIO prefix; rfind from position 0 can match
// nowhere but at the start. Decoder calls such as BASS_StreamFree drop out, so an empty result
// means the card was not touched.
std::vector<std::string> AsioCalls() {
  std::vector<std::string> calls;
  for (const std::string& call : JournalCalls()) {
    if (call.rfind("BASS_ASIO_", 0) == 0) calls.push_back(call);
  }
  return calls;
}

// --- entries and stored values -------------------------------------------

TEST_F(PlaybackTest, OpenFillsTheEightSlotsAndLeavesTheHostBytes) {
  IOM_STREAM other{};
  other.kind = 7;
  // A filler other than zero, so that an open which clears the area is caught as well as one which
  // writes to it.
  std::memset(other.hostArea216, 0x5A, sizeof other.hostArea216);
  ASSERT_EQ(Driver().pfnOpenStream(Context(), &other), IOM_OK);
  EXPECT_NE(other.pfnUnsupportedA, nullptr);
  EXPECT_NE(other.pfnGetSource, nullptr);
  EXPECT_NE(other.pfnSetSource, nullptr);
  EXPECT_NE(other.pfnSetParams, nullptr);
  EXPECT_NE(other.pfnGetInfo, nullptr);
  EXPECT_NE(other.pfnPlay, nullptr);
  EXPECT_NE(other.pfnStop, nullptr);
  // Also stands in for the eighth null check: pfnUnsupportedB equals a pointer already shown not
  // to be null.
  EXPECT_EQ(other.pfnUnsupportedA, other.pfnUnsupportedB);
  for (uint8_t byte : other.hostArea216) EXPECT_EQ(byte, 0x5A);
  Driver().pfnCloseStream(Context(), &other);
}

TEST_F(PlaybackTest, EveryEntryRefusesABlockWithoutStream) {
  // A copy that keeps every field but the stream pointer. The entries are called through the
  // fixture's block, because a null target has no slots to call through.
  IOM_STREAM empty = block;
  empty.moduleStream = nullptr;
  IOM_STREAM_PARAMS params{};
  char path[IOM_MAX_SOURCE_PATH + 1] = {};
  // The cast gives both list elements the same type; a bare nullptr beside an IOM_STREAM* would
  // not compile here.
  for (IOM_STREAM* target : {static_cast<IOM_STREAM*>(nullptr), &empty}) {
    EXPECT_EQ(block.pfnUnsupportedA(target), IOM_E_FAIL);
    EXPECT_EQ(block.pfnUnsupportedB(target), IOM_E_FAIL);
    EXPECT_EQ(block.pfnGetSource(target, path), IOM_E_FAIL);
    EXPECT_EQ(block.pfnSetSource(target, "x.wav"), IOM_E_FAIL);
    EXPECT_EQ(block.pfnSetParams(target, &params), IOM_E_FAIL);
    EXPECT_EQ(block.pfnGetInfo(target, &params), IOM_E_FAIL);
    EXPECT_EQ(block.pfnPlay(target, 0), IOM_E_FAIL);
    EXPECT_EQ(block.pfnStop(target), IOM_E_FAIL);
  }
  // With a stream present the same two entries give a different code, so a host can tell a dead
  // block from an unsupported request.
  EXPECT_EQ(block.pfnUnsupportedA(&block), IOM_E_NOTSUPPORTED);
  EXPECT_EQ(block.pfnUnsupportedB(&block), IOM_E_NOTSUPPORTED);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PlaybackTest, MissingArgumentsAreRefusedAndChangeNothing) {
  // Gives the refused calls something to damage: the path read back at the end must still be this
  // one.
  SetSource(pattern);
  EXPECT_EQ(block.pfnSetSource(&block, nullptr), IOM_E_INVALIDARG);
  EXPECT_EQ(block.pfnGetSource(&block, nullptr), IOM_E_INVALIDARG);
  EXPECT_EQ(block.pfnSetParams(&block, nullptr), IOM_E_INVALIDARG);
  EXPECT_EQ(block.pfnGetInfo(&block, nullptr), IOM_E_INVALIDARG);
  char path[IOM_MAX_SOURCE_PATH + 1] = {};
  ASSERT_EQ(block.pfnGetSource(&block, path), IOM_OK);
  EXPECT_EQ(std::string(path), pattern.path);
}

TEST_F(PlaybackTest, SourcePathOfUpTo512Characters) {
  // Eight bytes more than the limit. A path of 512 characters fills indices 0 to 511 and its zero
  // goes to 512, so index 513 is the first that must keep the filler.
  char got[IOM_MAX_SOURCE_PATH + 8];
  std::memset(got, 0x7E, sizeof got);
  ASSERT_EQ(block.pfnGetSource(&block, got), IOM_OK);
  EXPECT_EQ(got[0], '\0');
  EXPECT_EQ(got[1], 0x7E) << "only the terminating zero is written for an empty path";

  const std::string longest(IOM_MAX_SOURCE_PATH, 'p');
  ASSERT_EQ(block.pfnSetSource(&block, longest.c_str()), IOM_OK);
  std::memset(got, 0x7E, sizeof got);
  ASSERT_EQ(block.pfnGetSource(&block, got), IOM_OK);
  EXPECT_EQ(std::string(got), longest);
  EXPECT_EQ(got[IOM_MAX_SOURCE_PATH + 1], 0x7E);

  // One character over the limit is refused as a whole, not cut to 512: the path stored before
  // stays in force.
  const std::string tooLong(IOM_MAX_SOURCE_PATH + 1, 'q');
  EXPECT_EQ(block.pfnSetSource(&block, tooLong.c_str()), IOM_E_TOOLONG);
  ASSERT_EQ(block.pfnGetSource(&block, got), IOM_OK);
  EXPECT_EQ(std::string(got), longest);

  // Both the stored path and the buffer still hold 512 characters here, so a missing terminating
  // zero would show up as a tail of old characters.
  ASSERT_EQ(block.pfnSetSource(&block, "short.wav"), IOM_OK);
  ASSERT_EQ(block.pfnGetSource(&block, got), IOM_OK);
  EXPECT_EQ(std::string(got), "short.wav");
}

TEST_F(PlaybackTest, GetInfoWritesOnlyItsFields) {
  // A raw buffer filled with a marker shows writes that field checks would miss. The loops below
  // leave out bytes 0 to 13 and 20 to 21, which GetInfo may write; all others must keep 0xCD.
  uint8_t bytes[32];
  std::memset(bytes, 0xCD, sizeof bytes);
  auto* params = reinterpret_cast<IOM_STREAM_PARAMS*>(bytes);
  ASSERT_EQ(block.pfnGetInfo(&block, params), IOM_OK);
  EXPECT_EQ(params->valueA, 2);
  EXPECT_EQ(params->sampleRate, 44100);
  EXPECT_EQ(params->valueB, 0);
  EXPECT_EQ(params->valueC, 0);
  EXPECT_EQ(params->validMask, 0x000B);
  for (int i = 14; i < 20; ++i) EXPECT_EQ(bytes[i], 0xCD) << "byte " << i;
  for (size_t i = 22; i < sizeof bytes; ++i) EXPECT_EQ(bytes[i], 0xCD) << "byte " << i;
}

TEST_F(PlaybackTest, SetParamsTakesTheMaskedValues) {
  // Bit 0 of the mask takes valueA and bit 1 takes valueB; without its bit a value keeps its
  // initial 2 or 0. Higher bits have no effect on either: 0x103 still has both low bits and gives
  // 5 and 6, while 0x300 has neither and gives 2 and 0.
  struct Case {
    uint16_t mask;
    int32_t valueA, valueB;
  } const cases[] = {
      {0x00, 2, 0}, {0x01, 5, 0},  {0x02, 2, 6},  {0x03, 5, 6},
      {0x10, 2, 0}, {0x103, 5, 6}, {0x300, 2, 0},
  };
  for (const Case& c : cases) {
    // A new stream for each case, so that values taken in one case cannot pass for the initial
    // values in the next.
    IOM_STREAM other{};
    other.kind = 1;
    ASSERT_EQ(Driver().pfnOpenStream(Context(), &other), IOM_OK);
    IOM_STREAM_PARAMS in{};
    in.valueA = 5;
    in.valueB = 6;
    // Differs from the zeroed output block below, so a gain carried through to GetInfo would be
    // seen.
    in.gain = 0.25f;
    in.validMask = c.mask;
    EXPECT_EQ(other.pfnSetParams(&other, &in), IOM_OK);
    IOM_STREAM_PARAMS out{};
    ASSERT_EQ(other.pfnGetInfo(&other, &out), IOM_OK);
    EXPECT_EQ(out.valueA, c.valueA) << "mask " << c.mask;
    EXPECT_EQ(out.valueB, c.valueB) << "mask " << c.mask;
    EXPECT_EQ(out.gain, 0.0f) << "playback never writes gain";
    Driver().pfnCloseStream(Context(), &other);
  }
}

// --- plays ------------------------------------------------------------------

TEST_F(PlaybackTest, LaunchEnablesAndPausesTheChannelAt44100) {
  SetSource(pattern);
  ClearJournal();
  Run();
  // The file is opened before the channel is touched, and the channel is paused before the card
  // starts, so nothing sounds until a play is asked for.
  EXPECT_TRUE(InOrder(JournalCalls(), {"BASS_StreamCreateFile", "BASS_ASIO_ChannelEnable",
                                       "BASS_ASIO_ChannelSetFormat", "BASS_ASIO_ChannelSetRate",
                                       "BASS_ASIO_ChannelPause", "BASS_ASIO_Start"}));
  EXPECT_TRUE(Contains(JournalLines("BASS_ASIO_ChannelSetFormat"), "(0, 0, 16)"));
  EXPECT_TRUE(Contains(JournalLines("BASS_ASIO_ChannelSetRate"), "(0, 0, 44100)"));
  VCARD_CHANNEL_STATE state = Channel();
  EXPECT_EQ(state.enabled, 1);
  EXPECT_EQ(state.paused, 1);
  EXPECT_EQ(state.format, 16);
}

TEST_F(PlaybackTest, TwoPlaysInARowBothDeliverTheFileFromByteZero) {
  SetSource(pattern);
  Run();
  for (int play = 1; play <= 2; ++play) {
    StartRecording();
    PlayToEnd();
    EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes)) << "play " << play;
    EXPECT_EQ(Channel().paused, 1) << "paused again after play " << play;
  }
  // The worker has ended once this returns, so an extra report for its end would already be in the
  // list read next.
  Driver().pfnStopAll(Context(), 0);
  const std::vector<Report> got = Reports();
  ASSERT_EQ(got.size(), 2u) << "one report per play, none for the end of the worker";
  for (const Report& report : got) {
    EXPECT_EQ(report.user, kUser);
    EXPECT_EQ(report.code, IOM_EVENT_PLAY_DONE);
    EXPECT_NE(report.thread, std::this_thread::get_id()) << "reported on the worker";
    EXPECT_TRUE(report.channelPaused) << "the channel is paused before the report";
  }
  EXPECT_EQ(got[0].thread, got[1].thread) << "one worker serves both plays";
}

TEST_F(PlaybackTest, EachPlayRunsTheChannelAtItsFileRate) {
  const SoundFile* const files[] = {&rate48k, &pattern, &rate22k, &stereo};
  SetSource(*files[0]);
  Run();
  for (const SoundFile* file : files) {
    // The first file was loaded by Run. For the others the reload must be over before the play: a
    // play requested while a load is still pending is served with the old file.
    if (file != files[0]) SetSourceAndWaitForReload(file->path);
    StartRecording();
    PlayToEnd();
    EXPECT_EQ(Channel().rate, static_cast<double>(file->rate)) << file->path;
    EXPECT_TRUE(IsPlayOf(Recorded(), file->bytes)) << file->path;
  }
  EXPECT_EQ(ReportCount(), 4u) << "reloads give no report";
}

TEST_F(PlaybackTest, AnUnknownFileRateKeepsTheChannelRate) {
  SetSource(rate48k);
  Run();
  // Set after Run, so it hits the query made for the play. The file is a 48 kHz one, so the 44100
  // expected below can only be the rate set at launch.
  harness_fault_set("BASS_ChannelGetInfo", 0, -1);
  StartRecording();
  PlayToEnd();
  EXPECT_EQ(Channel().rate, 44100.0) << "no rate of 0 Hz is handed to the card";
  EXPECT_TRUE(IsPlayOf(Recorded(), rate48k.bytes));
}

TEST_F(PlaybackTest, WaitingPlayOnAnIdleStreamReturnsWhenItsPlayHasEnded) {
  SetSource(pattern);
  Run();
  StartRecording();
  std::atomic<bool> returned{false};
  // The call blocks until the play ends, and the play advances only when the clock is stepped, so
  // it needs a thread of its own while this one steps.
  std::thread host([&] {
    EXPECT_EQ(block.pfnPlay(&block, 0), IOM_OK);
    EXPECT_GE(Recorded().size(), pattern.bytes.size()) << "returned before its play ended";
    returned = true;
  });
  // EXPECT and not ASSERT: the join below must be reached, since destroying a thread that is still
  // joinable terminates the program.
  EXPECT_TRUE(StepUntil([&] { return returned.load(); }));
  host.join();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
}

TEST_F(PlaybackTest, GetDataFailingOnceSilencesOneBufferAndThePlayGoesOn) {
  SetSource(pattern);
  Run();
  // Lets two calls through and fails the third.
  harness_fault_set("BASS_ChannelGetData", 2, 1);
  StartRecording();
  PlayToEnd();
  const VCARD_CHANNEL_STATE state = Channel();
  ASSERT_GT(state.calls, 0u);
  const size_t period = static_cast<size_t>(state.bytesAsked / state.calls);
  // A failed read consumes no file data. With a period of P bytes the card gets file bytes 0 to
  // 2P, then P zeros, then the file from 2P on, so the play is one period longer than the file.
  std::vector<uint8_t> expected(pattern.bytes.begin(), pattern.bytes.begin() + 2 * period);
  expected.insert(expected.end(), period, 0);
  expected.insert(expected.end(), pattern.bytes.begin() + 2 * period, pattern.bytes.end());
  EXPECT_TRUE(IsPlayOf(Recorded(), expected));
  EXPECT_EQ(ReportCount(), 1u);
}

TEST_F(PlaybackTest, StopEndsThePlayAndTheNextPlayStartsAtByteZero) {
  SetSource(pattern);
  Run();
  PlayPart(3);
  ASSERT_EQ(block.pfnStop(&block), IOM_OK);
  ASSERT_TRUE(WaitReports(1));
  EXPECT_TRUE(Reports()[0].channelPaused);
  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
  EXPECT_EQ(ReportCount(), 2u);
}

TEST_F(PlaybackTest, StopWithoutAPlayChangesNothing) {
  SetSource(pattern);
  Run();
  // A stop that stayed pending would cut the next play short or add a report; the full recording
  // and the single report rule out both.
  ASSERT_EQ(block.pfnStop(&block), IOM_OK);
  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
  EXPECT_EQ(ReportCount(), 1u);
}

TEST_F(PlaybackTest, PlayDuringAPlayReportsItAndStartsAgainFromByteZero) {
  SetSource(pattern);
  Run();
  PlayPart(3);
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  // The recording may start only after the interrupted play is reported, or its last bytes could
  // come ahead of byte 0 of the new one.
  ASSERT_TRUE(WaitReports(1));
  StartRecording();
  // Steps the play already requested; PlayToEnd would ask for another one.
  ASSERT_TRUE(StepUntil([&] { return ReportCount() > 1; }));
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
  EXPECT_EQ(ReportCount(), 2u);
}

TEST_F(PlaybackTest, SetSourceDuringAPlayReportsItAndLoadsWithoutPlaying) {
  SetSource(pattern);
  Run();
  PlayPart(3);
  SetSourceAndWaitForReload(patternB.path);
  ASSERT_TRUE(WaitReports(1));
  StartRecording();
  // Lets periods pass on the card, since without steps an empty recording would prove nothing.
  EXPECT_EQ(vcard_step(5), 5);
  EXPECT_TRUE(Recorded().empty()) << "the new file is not played until asked";
  EXPECT_EQ(Channel().paused, 1);
  EXPECT_EQ(ReportCount(), 1u);
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), patternB.bytes));
}

TEST_F(PlaybackTest, SetParamsWithAnEmptyMaskReloadsAndEndsThePlay) {
  SetSource(pattern);
  Run();
  PlayPart(2);
  // The journal still holds the open made by Run, so the reload is recognised by a rise above this
  // count.
  const size_t opened = OpenCount();
  IOM_STREAM_PARAMS none{};
  ASSERT_EQ(block.pfnSetParams(&block, &none), IOM_OK);
  ASSERT_TRUE(WaitReports(1));
  EXPECT_TRUE(WaitUntil([&] { return OpenCount() > opened; }));
  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
}

TEST_F(PlaybackTest, PlayAndLoadBothPendingPlayTheOldFileAtOnceThenReload) {
  SetSource(pattern);
  Run();
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool entered = false;
  bool open = false;
  // Holds the worker inside its report so that both requests below are pending before it can look
  // at either. The gate stays open afterwards, and the second report passes straight through.
  SetHook([&](const Report&) {
    std::unique_lock<std::mutex> hold(gateMutex);
    entered = true;
    gateChanged.notify_all();
    gateChanged.wait(hold, [&] { return open; });
  });
  PlayPart(2);
  ASSERT_EQ(block.pfnStop(&block), IOM_OK);
  {
    // The worker now waits in the report.
    std::unique_lock<std::mutex> hold(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(hold, kBound, [&] { return entered; }));
  }
  // The path is set before the play is asked for, yet the play is served first and with the old
  // file.
  ASSERT_EQ(block.pfnSetSource(&block, patternB.path.c_str()), IOM_OK);
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  // Done while the worker is held, so the journal and the recording contain only what it does
  // after the gate opens.
  ClearJournal();
  StartRecording();
  {
    // The flag changes under the mutex; otherwise the worker could test it, miss the notification
    // and sleep on.
    std::lock_guard<std::mutex> hold(gateMutex);
    open = true;
  }
  gateChanged.notify_all();
  // No clock step is made up to here: the pending load ends this play, not the end of the data.
  ASSERT_TRUE(WaitReports(2));
  ASSERT_TRUE(WaitUntil([] { return OpenCount() > 0; }));
  EXPECT_TRUE(InOrder(JournalCalls(),
                      {"BASS_ChannelSetPosition", "BASS_ASIO_ChannelReset",
                       "BASS_ASIO_ChannelPause", "BASS_StreamFree", "BASS_StreamCreateFile"}));
  EXPECT_TRUE(Contains(JournalLines("BASS_StreamCreateFile"), patternB.path));
  EXPECT_EQ(vcard_step(5), 5);
  EXPECT_TRUE(Recorded().empty()) << "nothing more is played";
  Driver().pfnStopAll(Context(), 0);
  EXPECT_EQ(ReportCount(), 2u);
}

TEST_F(PlaybackTest, PlayAfterAFailedReloadIsReportedAtOnceWithoutTheCard) {
  SetSource(pattern);
  Run();
  SetSourceAndWaitForReload(test_support::TempPath("missing.wav"));
  EXPECT_TRUE(Contains(JournalLines("BASS_StreamCreateFile"), ") = 0"));
  ClearJournal();
  for (size_t play = 1; play <= 2; ++play) {
    // A waiting play made on the thread that would have to step the clock: it returns only because
    // a stream without a loaded file ends its play at once. The reports still come from the
    // worker, which outlives the failed reload.
    ASSERT_EQ(block.pfnPlay(&block, 0), IOM_OK);
    ASSERT_TRUE(WaitReports(play));
  }
  EXPECT_TRUE(AsioCalls().empty());
  for (const Report& report : Reports()) EXPECT_NE(report.thread, std::this_thread::get_id());
}

TEST_F(PlaybackTest, HaltDuringAPlayPausesAndReportsBeforeItReturns) {
  SetSource(pattern);
  Run();
  PlayPart(3);
  // Drops the pause made at launch, so the one found below belongs to the halt.
  ClearJournal();
  ASSERT_EQ(Driver().pfnStopAll(Context(), 0), IOM_OK);
  // Read without waiting: the report must have been delivered by the time StopAll returns.
  const std::vector<Report> got = Reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].channelPaused);
  EXPECT_NE(got[0].thread, std::this_thread::get_id());
  EXPECT_TRUE(InOrder(JournalCalls(), {"BASS_ASIO_ChannelPause", "BASS_ASIO_Free"}));
}

TEST_F(PlaybackTest, PlayWithoutWorkerBeforeStartIsSilentAfterHaltIsReportedHere) {
  SetSource(pattern);
  // With no worker there is no play to wait for, so even a waiting call returns at once.
  EXPECT_EQ(block.pfnPlay(&block, 0), IOM_OK);
  EXPECT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  EXPECT_EQ(block.pfnStop(&block), IOM_OK);
  EXPECT_EQ(ReportCount(), 0u) << "before the first Start reports go nowhere";

  Run();
  Driver().pfnStopAll(Context(), 0);
  block.userData = 99; // read only by a Start
  ASSERT_EQ(block.pfnPlay(&block, 1), IOM_OK);
  // No wait is needed, because without a worker the report is made on the calling thread, inside
  // pfnPlay. It carries the callback and user value taken by the last Start, hence kUser and not
  // 99.
  const std::vector<Report> got = Reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].thread, std::this_thread::get_id());
  EXPECT_EQ(got[0].user, kUser);
  EXPECT_EQ(got[0].code, IOM_EVENT_PLAY_DONE);
}

TEST_F(PlaybackTest, NoPathAtStartLeavesNoWorkerUntilAStartFindsOne) {
  ClearJournal();
  // The open with an empty path fails, and the launch stops there: no channel is enabled and no
  // worker remains, so the play below is reported on this thread.
  Run();
  EXPECT_TRUE(Contains(JournalLines("BASS_StreamCreateFile"), ") = 0"));
  EXPECT_TRUE(JournalLines("BASS_ASIO_ChannelEnable").empty());
  ASSERT_EQ(block.pfnPlay(&block, 0), IOM_OK);
  ASSERT_EQ(ReportCount(), 1u);
  EXPECT_EQ(Reports()[0].thread, std::this_thread::get_id());

  ClearJournal();
  SetSource(pattern);
  EXPECT_TRUE(JournalLines("BASS_StreamCreateFile").empty()) << "nothing is loaded until a Start";
  Driver().pfnStopAll(Context(), 0);
  Run();
  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
}

TEST_F(PlaybackTest, NoEventCallbackPlaysAndReportsNowhere) {
  // Set before Run because a Start is what reads the callback.
  block.eventCallback = nullptr;
  SetSource(pattern);
  Run();
  StartRecording();
  // No report will mark the end of this play, so the return of the waiting call is used instead.
  std::atomic<bool> returned{false};
  std::thread host([&] {
    block.pfnPlay(&block, 0);
    returned = true;
  });
  EXPECT_TRUE(StepUntil([&] { return returned.load(); }));
  host.join();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
  EXPECT_EQ(Channel().paused, 1);
  EXPECT_EQ(ReportCount(), 0u);
}

TEST_F(PlaybackTest, SecondStartKeepsTheWorkerAndTakesTheNewCallback) {
  SetSource(pattern);
  Run();
  ClearJournal();
  block.eventCallback = EventB;
  block.userData = 7;
  // A Start without a halt in between: the running worker and its loaded file are kept, and only
  // the callback and user value are replaced.
  ASSERT_EQ(Driver().pfnStartAll(Context(), 0), IOM_OK);
  EXPECT_EQ(JournalCalls(), std::vector<std::string>{"BASS_ASIO_Start"})
      << "no reload and no channel call";
  StartRecording();
  PlayToEnd();
  EXPECT_TRUE(IsPlayOf(Recorded(), pattern.bytes));
  const std::vector<Report> got = Reports();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].callback, 1);
  EXPECT_EQ(got[0].user, 7u);
}

TEST_F(PlaybackTest, CloseAfterStopAllLeavesTheChannelAlone) {
  SetSource(pattern);
  Run();
  Driver().pfnStopAll(Context(), 0);
  ClearJournal();
  // The halt has already paused and released the card, so the close has nothing left to cut off
  // and must make no ASIO call.
  Driver().pfnCloseStream(Context(), &block);
  EXPECT_TRUE(AsioCalls().empty());
}

} // namespace
} // namespace playback_test
