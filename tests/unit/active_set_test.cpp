// The active set with fake streams: who destroys a closed stream in each
// disposal, and what a walk reaches when streams close around it.
#include "driver/active_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// Outlives the fake it describes: the set or the case deletes the stream, and the case then reads
// here what happened to it. The destructor writes into the record too, so every case closes its
// streams before its records go out of scope.
struct Record {
  int unbinds = 0;
  bool destroyWhenWorkerEnds = false;
  // Atomic because one thread may destroy the stream while another reads the flag, as when a close
  // waits for a walk.
  std::atomic<bool> destroyed{false};
};

// Input and output streams must be distinct types; the fakes differ by tag.
template <int Tag> class FakeStream {
public:
  explicit FakeStream(Record& record) : record_(record) {}
  ~FakeStream() { record_.destroyed = true; }
  // A default-constructed id equals no running thread's id, so this is false until a case sets
  // `worker`.
  bool OnWorkerThread() const { return std::this_thread::get_id() == worker; }
  void Unbind() { ++record_.unbinds; }
  // Only notes the request. Nothing deletes the fake afterwards, so a case that gets this far has
  // to delete the stream itself.
  void DestroyWhenWorkerEnds() { record_.destroyWhenWorkerEnds = true; }

  std::thread::id worker; // none unless a case sets it
  Record& record_;
};

using FakeInput = FakeStream<0>;
using FakeOutput = FakeStream<1>;
using Set = driver::ActiveSet<FakeInput, FakeOutput>;
using Disposal = Set::Disposal;

class ActiveSetTest : public testing::Test {
protected:
  // The stream is a bare `new`; closing it decides who deletes it. EXPECT is used because ASSERT
  // needs a function that returns void.
  template <typename Stream> Stream* Open(Record& record) {
    auto* stream = new Stream(record);
    EXPECT_TRUE(set.Add(stream));
    return stream;
  }

  // The streams a walk of `Stream`'s side reaches, in order.
  template <typename Stream> std::vector<Stream*> Walked() {
    std::vector<Stream*> walked;
    // A stream attached twice is listed twice, so the result shows the places in the walk and not
    // just the members.
    set.Walk<Stream>([&walked](Stream& stream) { walked.push_back(&stream); });
    return walked;
  }

  Set set;
};

TEST_F(ActiveSetTest, FindTellsTheSideOfAnOpenStreamAndNoneOfAnyOther) {
  Record inputRecord;
  Record outputRecord;
  FakeInput* input = Open<FakeInput>(inputRecord);
  FakeOutput* output = Open<FakeOutput>(outputRecord);
  // An int and no stream, so the set can only compare its address.
  int stranger = 0;

  EXPECT_EQ(set.Find(input), Set::Side::kInput);
  EXPECT_EQ(set.Find(output), Set::Side::kOutput);
  EXPECT_EQ(set.Find(&stranger), Set::Side::kNone);
  EXPECT_FALSE(set.Attach<FakeInput>(&stranger));
  EXPECT_FALSE(set.Attach<FakeInput>(output)) << "an output is not attached as an input";

  set.Dispose(set.Forget(input));
  set.Dispose(set.Forget(output));
}

TEST_F(ActiveSetTest, ForgettingWhatTheSetDoesNotHoldDoesNothing) {
  Record record;
  FakeOutput* stream = Open<FakeOutput>(record);
  int stranger = 0;

  const Set::Closing closing = set.Forget(&stranger);
  EXPECT_EQ(closing.disposal, Disposal::kNone);
  EXPECT_EQ(closing.input, nullptr);
  EXPECT_EQ(closing.output, nullptr);
  // Disposing of an empty closing must be harmless: the open stream is still there to be closed
  // below.
  set.Dispose(closing);

  set.Dispose(set.Forget(stream));
  ASSERT_TRUE(record.destroyed);
  // `stream` now points to a deleted object, so the set may use it only as a key to look up.
  EXPECT_EQ(set.Forget(stream).disposal, Disposal::kNone) << "a stream is forgotten once";
}

TEST_F(ActiveSetTest, AStreamClosedOutsideAWalkIsDestroyedByTheCloseAndNeverWalked) {
  Record kept;
  Record closed;
  FakeInput* first = Open<FakeInput>(kept);
  FakeInput* second = Open<FakeInput>(closed);
  ASSERT_TRUE(set.Attach<FakeInput>(first));
  ASSERT_TRUE(set.Attach<FakeInput>(second));
  // The places are now first, second, first. Forgetting `second` must take out the middle one and
  // keep both others, hence {first, first} below.
  ASSERT_TRUE(set.Attach<FakeInput>(first));

  const Set::Closing closing = set.Forget(second);
  EXPECT_EQ(closing.disposal, Disposal::kNow);
  EXPECT_EQ(closing.input, second);
  EXPECT_FALSE(closed.destroyed) << "Forget destroys nothing";
  set.Dispose(closing);
  EXPECT_TRUE(closed.destroyed);
  EXPECT_EQ(closed.unbinds, 0) << "destroyed at once, it lets go of its block as it ends";

  EXPECT_EQ(Walked<FakeInput>(), (std::vector<FakeInput*>{first, first}));
  EXPECT_FALSE(set.Attach<FakeInput>(second));
  set.Dispose(set.Forget(first));
}

TEST_F(ActiveSetTest, AStreamClosedOnItsOwnWorkerIsLeftToTheWorker) {
  Record record;
  FakeOutput* stream = Open<FakeOutput>(record);
  ASSERT_TRUE(set.Attach<FakeOutput>(stream));
  // The test thread poses as the stream's worker. No walk is running, which sets this case apart
  // from a close inside the stream's own step.
  stream->worker = std::this_thread::get_id();

  const Set::Closing closing = set.Forget(stream);
  EXPECT_EQ(closing.disposal, Disposal::kByWorker);
  EXPECT_EQ(record.unbinds, 1);
  EXPECT_TRUE(record.destroyWhenWorkerEnds);
  set.Dispose(closing);
  EXPECT_FALSE(record.destroyed);
  EXPECT_TRUE(Walked<FakeOutput>().empty());

  delete stream; // as its worker would
}

TEST_F(ActiveSetTest, AStreamClosedFromItsOwnStepIsDestroyedByTheWalkAfterTheStep) {
  Record closedRecord;
  Record nextRecord;
  FakeInput* closed = Open<FakeInput>(closedRecord);
  FakeInput* next = Open<FakeInput>(nextRecord);
  ASSERT_TRUE(set.Attach<FakeInput>(closed));
  ASSERT_TRUE(set.Attach<FakeInput>(closed));
  ASSERT_TRUE(set.Attach<FakeInput>(next));
  // The thread matches the worker here as well, but the walk is at this very stream, so the
  // disposal is kByOwnWalk and not kByWorker.
  closed->worker = std::this_thread::get_id(); // the step runs its callback

  std::vector<FakeInput*> walked;
  Disposal disposal = Disposal::kNone;
  // Starts as true so that the case fails if the step never runs.
  bool destroyedInStep = true;
  set.Walk<FakeInput>([&](FakeInput& stream) {
    walked.push_back(&stream);
    if (&stream == closed) {
      const Set::Closing closing = set.Forget(closed);
      disposal = closing.disposal;
      set.Dispose(closing);
      // Read from the record after Dispose returned but before the step ends, the only moment that
      // tells a late destruction from an immediate one.
      destroyedInStep = closedRecord.destroyed;
    }
  });

  EXPECT_EQ(disposal, Disposal::kByOwnWalk);
  EXPECT_FALSE(destroyedInStep) << "the close inside the step returns at once";
  EXPECT_EQ(closedRecord.unbinds, 1) << "it lets go of the host before the step returns";
  EXPECT_FALSE(closedRecord.destroyWhenWorkerEnds);
  EXPECT_TRUE(closedRecord.destroyed);
  EXPECT_EQ(walked, (std::vector<FakeInput*>{closed, next})) << "its second place was skipped";
  EXPECT_EQ(Walked<FakeInput>(), (std::vector<FakeInput*>{next}));
  set.Dispose(set.Forget(next));
}

TEST_F(ActiveSetTest, AStreamClosedDuringItsStepIsDestroyedByTheWalkWhileTheCloseWaits) {
  Record record;
  FakeOutput* stream = Open<FakeOutput>(record);
  ASSERT_TRUE(set.Attach<FakeOutput>(stream));

  // Carries the disposal from the closing thread into the step. Waiting for it there makes sure
  // that Forget ran while the step was still under way.
  std::promise<Disposal> forgotten;
  std::atomic<bool> disposed{false};
  bool destroyedWhenDisposed = false;
  // Declared outside the step because the thread outlives it. Joining inside the step would
  // deadlock: Dispose waits for the step to end.
  std::thread closer;
  bool disposedDuringStep = true;
  set.Walk<FakeOutput>([&](FakeOutput&) {
    closer = std::thread([&] {
      const Set::Closing closing = set.Forget(stream);
      forgotten.set_value(closing.disposal);
      set.Dispose(closing);
      // A plain bool is enough, since it is read only after the join.
      destroyedWhenDisposed = record.destroyed;
      disposed = true;
    });
    EXPECT_EQ(forgotten.get_future().get(), Disposal::kByWalk);
    disposedDuringStep = disposed;
  });
  closer.join();

  EXPECT_FALSE(disposedDuringStep) << "the close waits for the step";
  EXPECT_TRUE(destroyedWhenDisposed) << "the close returns once the walk destroyed the stream";
  EXPECT_EQ(record.unbinds, 0) << "destroyed before the close returns, it ends as a close does";
  EXPECT_TRUE(Walked<FakeOutput>().empty());
}

TEST_F(ActiveSetTest, AStreamClosedAheadOfTheWalkIsNotReached) {
  Record walkedRecord;
  Record aheadRecord;
  FakeOutput* walkedFirst = Open<FakeOutput>(walkedRecord);
  FakeOutput* ahead = Open<FakeOutput>(aheadRecord);
  ASSERT_TRUE(set.Attach<FakeOutput>(walkedFirst));
  ASSERT_TRUE(set.Attach<FakeOutput>(ahead));

  std::vector<FakeOutput*> walked;
  Disposal disposal = Disposal::kNone;
  // The walk is at `walkedFirst` while `ahead` is closed. No step is using `ahead`, so it is
  // destroyed at once, and the walk must not go on to its old place, which would hand out a
  // deleted stream.
  set.Walk<FakeOutput>([&](FakeOutput& stream) {
    walked.push_back(&stream);
    if (&stream == walkedFirst) {
      const Set::Closing closing = set.Forget(ahead);
      disposal = closing.disposal;
      set.Dispose(closing);
    }
  });

  EXPECT_EQ(disposal, Disposal::kNow);
  EXPECT_TRUE(aheadRecord.destroyed);
  EXPECT_EQ(walked, (std::vector<FakeOutput*>{walkedFirst}));
  EXPECT_EQ(Walked<FakeOutput>(), (std::vector<FakeOutput*>{walkedFirst}));
  set.Dispose(set.Forget(walkedFirst));
}

TEST_F(ActiveSetTest, ClearingTheActiveSetKeepsTheStreamsOpen) {
  Record inputRecord;
  Record outputRecord;
  FakeInput* input = Open<FakeInput>(inputRecord);
  FakeOutput* output = Open<FakeOutput>(outputRecord);
  ASSERT_TRUE(set.Attach<FakeInput>(input));
  ASSERT_TRUE(set.Attach<FakeOutput>(output));

  // Empties the walks of both sides but leaves the streams known to the set, so they can be found
  // and attached again without a new Add.
  set.ClearActive();
  EXPECT_TRUE(Walked<FakeInput>().empty());
  EXPECT_TRUE(Walked<FakeOutput>().empty());
  EXPECT_EQ(set.Find(input), Set::Side::kInput);
  EXPECT_TRUE(set.Attach<FakeOutput>(output));
  // Listed once, not twice: the place from before the clearing is gone.
  EXPECT_EQ(Walked<FakeOutput>(), (std::vector<FakeOutput*>{output}));

  set.Dispose(set.Forget(input));
  set.Dispose(set.Forget(output));
}

} // namespace
