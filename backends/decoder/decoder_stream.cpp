#include "decoder_stream.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "decoder_control.h"
#include "sample_mix.h"

namespace decoder_library {
namespace {

// Floats decoded at a time: at least one frame, else this many.
constexpr size_t kStepSamples = 4096;

size_t StepFrames(uint32_t channels) {
  return kStepSamples > channels ? kStepSamples / channels : 1;
}

} // namespace

std::unique_ptr<DecoderStream> DecoderStream::Create(std::unique_ptr<AudioSource> source,
                                                     ReadAhead* readAhead,
                                                     uint32_t aheadMilliseconds,
                                                     ShortRead shortRead, std::string name) {
  if (source == nullptr) return nullptr;
  const uint32_t rate = source->Rate();
  const uint32_t channels = source->Channels();
  if (rate < DECODER_RATE_MIN || rate > DECODER_RATE_MAX || channels == 0 ||
      channels > DECODER_CHANNELS_MAX)
    return nullptr;
  if (aheadMilliseconds == 0) readAhead = nullptr;
  const size_t ahead =
      readAhead != nullptr ? static_cast<size_t>(uint64_t{rate} * aheadMilliseconds / 1000) : 0;
  std::unique_ptr<DecoderStream> stream(new DecoderStream(std::move(source), readAhead,
                                                          std::max(ahead, StepFrames(channels)),
                                                          shortRead, std::move(name)));
  if (readAhead != nullptr) {
    {
      std::lock_guard<std::mutex> hold(stream->sourceLock_);
      stream->Fill();
    }
    readAhead->Add(stream.get());
    stream->registered_ = true;
  }
  return stream;
}

std::unique_ptr<DecoderStream>
DecoderStream::CreateWithOwnReadAhead(std::unique_ptr<AudioSource> source,
                                      uint32_t aheadMilliseconds, ShortRead shortRead,
                                      std::string name) {
  std::unique_ptr<ReadAhead> own = aheadMilliseconds > 0 ? std::make_unique<ReadAhead>() : nullptr;
  std::unique_ptr<DecoderStream> stream =
      Create(std::move(source), own.get(), aheadMilliseconds, shortRead, std::move(name));
  if (stream != nullptr) stream->ownReadAhead_ = std::move(own);
  return stream;
}

DecoderStream::DecoderStream(std::unique_ptr<AudioSource> source, ReadAhead* readAhead,
                             size_t ringSamples, ShortRead shortRead, std::string name)
    : source_(std::move(source)), rate_(source_->Rate()), channels_(source_->Channels()),
      stepFrames_(StepFrames(channels_)), decoded_(stepFrames_ * channels_), mixed_(stepFrames_),
      ring_(ringSamples), readAhead_(readAhead), shortRead_(shortRead), name_(std::move(name)) {}

// Returns only once the read-ahead no longer decodes into this stream.
DecoderStream::~DecoderStream() {
  if (registered_) readAhead_->Remove(this);
}

// Every read asks the source for a whole step, whatever room the ring has:
// some readers (libsndfile's MPEG) give other data, or end elsewhere, for
// other read sizes, and the room depends on when the caller last read.
size_t DecoderStream::DecodeStep() {
  if (exhausted_.load(std::memory_order_relaxed) || ring_.Room() < stepFrames_) return 0;
  size_t got = source_->Read(decoded_.data(), stepFrames_);
  if (got > stepFrames_) got = 0; // a reader must never claim more than it was given room for
  if (got == 0) {
    exhausted_.store(true, std::memory_order_release);
    return 0;
  }
  const float* frame = decoded_.data();
  for (size_t i = 0; i < got; ++i, frame += channels_) mixed_[i] = MixFrame(frame, channels_);
  return ring_.Write(mixed_.data(), got);
}

void DecoderStream::Fill() {
  while (DecodeStep() > 0) {
  }
}

// Read-ahead thread: one step, only when a whole step fits, so the thread
// decodes in steps of the size a caller's read would. Samples that reads
// could not give count as missed once a step brings data after them.
bool DecoderStream::FillStep() {
  if (exhausted_.load(std::memory_order_acquire) || ring_.Capacity() - ring_.Held() < stepFrames_)
    return false;
  std::lock_guard<std::mutex> hold(sourceLock_);
  const bool stored = DecodeStep() > 0;
  const uint64_t shortBy = shortBy_.exchange(0, std::memory_order_relaxed);
  if (stored) missed_.fetch_add(shortBy, std::memory_order_relaxed);
  return stored;
}

// Read-ahead thread. The caller's side wakes the thread when this turns true
// (see Read), so the two agree on when the thread must look.
bool DecoderStream::WantsFill() const {
  return !exhausted_.load(std::memory_order_acquire) && ring_.Held() < ring_.Capacity() / 2;
}

// Read-ahead thread: what was missed since the last report, at most once a
// second.
void DecoderStream::Report() {
  const uint64_t missed = missed_.load(std::memory_order_relaxed);
  if (missed == reported_) return;
  const auto now = std::chrono::steady_clock::now();
  if (reportedAt_ != std::chrono::steady_clock::time_point{} &&
      now - reportedAt_ < std::chrono::seconds(1))
    return;
  std::fprintf(stderr,
               "decoder: stream %" PRIu32 " (%s): %" PRIu64
               " samples were not decoded in time and were not given (%" PRIu64 " in all)\n",
               handle_.load(std::memory_order_relaxed), name_.c_str(), missed - reported_, missed);
  reported_ = missed;
  reportedAt_ = now;
}

// Caller's thread. kGiveWhatIsHeld: real-time, a try-lock and loads. Else
// real-time while the ring holds data.
bool DecoderStream::HasData() {
  std::unique_lock<std::mutex> call(callLock_, std::defer_lock);
  if (CallerDecodes()) {
    call.lock();
  } else if (!call.try_lock()) {
    return true; // a seek is filling the ring
  }
  // The end is read first: once it is seen, every sample before it is in the
  // ring.
  const bool ended = exhausted_.load(std::memory_order_acquire);
  if (ring_.Readable() > 0) return true;
  if (ended) return false;
  if (!CallerDecodes()) return true; // the read-ahead brings it
  std::lock_guard<std::mutex> source(sourceLock_);
  return ring_.Readable() > 0 || DecodeStep() > 0;
}

// Caller's thread. kGiveWhatIsHeld: real-time, a try-lock, a copy and at most
// a semaphore post to wake the read-ahead. Else real-time while the ring
// holds the samples asked for.
uint32_t DecoderStream::Read(void* buffer, uint32_t bytes) {
  std::unique_lock<std::mutex> call(callLock_, std::defer_lock);
  if (CallerDecodes()) {
    call.lock();
  } else if (!call.try_lock()) {
    return 0; // a seek is filling the ring
  }
  unsigned char* out = static_cast<unsigned char*>(buffer);
  const size_t samples = bytes / 2;
  size_t written = 0;
  std::unique_lock<std::mutex> source(sourceLock_, std::defer_lock);
  while (true) {
    const bool ended = exhausted_.load(std::memory_order_acquire);
    written += ring_.Read(out + 2 * written, samples - written);
    if (written == samples) break;
    if (!CallerDecodes()) {
      if (!ended) shortBy_.fetch_add(samples - written, std::memory_order_relaxed);
      break;
    }
    // Short: decode here, after any step the read-ahead is in has stored.
    if (!source.owns_lock()) {
      if (ended) break;
      source.lock();
      continue;
    }
    if (DecodeStep() == 0) break; // the ring is empty and the source gave nothing
  }
  if (source.owns_lock()) source.unlock();
  if (registered_ && WantsFill()) readAhead_->Wake();
  return static_cast<uint32_t>(written * 2);
}

bool DecoderStream::Seek(uint64_t sample) {
  std::lock_guard<std::mutex> call(callLock_);
  std::lock_guard<std::mutex> source(sourceLock_);
  ring_.Clear();
  shortBy_.store(0, std::memory_order_relaxed);
  const bool reached = source_->Seek(sample);
  exhausted_.store(!reached, std::memory_order_release);
  if (reached && registered_) Fill();
  return reached;
}

} // namespace decoder_library
