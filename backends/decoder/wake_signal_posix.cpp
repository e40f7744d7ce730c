// The wake signal over a POSIX semaphore: sem_post is lock-free.
#include <semaphore.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <new>
#include <thread>

#include "wake_signal.h"

namespace decoder_library {
namespace {

sem_t* Handle(void* semaphore) { return static_cast<sem_t*>(semaphore); }

} // namespace

WakeSignal::WakeSignal() : semaphore_(nullptr) {
  sem_t* semaphore = new (std::nothrow) sem_t;
  if (semaphore != nullptr && sem_init(semaphore, 0, 0) != 0) {
    delete semaphore;
    semaphore = nullptr;
  }
  semaphore_ = semaphore;
}

WakeSignal::~WakeSignal() {
  if (semaphore_ == nullptr) return;
  sem_destroy(Handle(semaphore_));
  delete Handle(semaphore_);
}

void WakeSignal::Post() {
  if (semaphore_ != nullptr) sem_post(Handle(semaphore_));
}

void WakeSignal::Wait(uint32_t milliseconds) {
  if (semaphore_ == nullptr) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return;
  }
  // A deadline on the monotonic clock: setting the wall clock back neither
  // stretches the wait nor stops the read-ahead's polling.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_clockwait(Handle(semaphore_), CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
  }
}

} // namespace decoder_library
