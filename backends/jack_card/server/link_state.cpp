/*
 * Sets up the shared state with no port registered and no wake pending, and frees the semaphore at
 * the end.
 */
#include "server/link_state.h"

namespace jcard {

LinkState::LinkState(std::string serverName, size_t inputs, size_t outputs)
    : server(std::move(serverName)), engine(std::make_shared<PeriodEngine>(inputs, outputs)),
      inputPorts(new std::atomic<jack_port_t*>[inputs]),
      outputPorts(new std::atomic<jack_port_t*>[outputs]), outputBuffers(outputs, nullptr),
      inputBuffers(inputs, nullptr) {
  // Before C++20, new[] leaves these atomics without a value, so each slot is nulled here.
  for (size_t n = 0; n < inputs; ++n) inputPorts[n].store(nullptr);
  for (size_t n = 0; n < outputs; ++n) outputPorts[n].store(nullptr);
  sem_init(&wake, 0, 0);
}

LinkState::~LinkState() { sem_destroy(&wake); }

} // namespace jcard
