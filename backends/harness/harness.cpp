#include "harness.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Fault {
  int32_t skip = 0;
  int32_t count = 0; // -1: for ever
};

struct State {
  std::mutex mutex;
  std::vector<std::string> journal;
  std::map<std::string, Fault, std::less<>> faults; // looked up without building a string
};

State& TheState() {
  static State* state = new State; // never destroyed: callers may outlive static destruction
  return *state;
}

} // namespace

extern "C" {

void HARNESS_CALL harness_journal_append(const char* line) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.journal.emplace_back(line != nullptr ? line : "");
}

void HARNESS_CALL harness_journal_clear(void) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.journal.clear();
}

int32_t HARNESS_CALL harness_journal_count(void) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  return static_cast<int32_t>(s.journal.size());
}

size_t HARNESS_CALL harness_journal_text(char* buffer, size_t size) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  std::string text;
  for (const std::string& line : s.journal) {
    text += line;
    text += '\n';
  }
  if (buffer != nullptr && size > 0) {
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

void HARNESS_CALL harness_fault_set(const char* function, int32_t skip, int32_t count) {
  if (function == nullptr) return;
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.faults[function] = Fault{skip < 0 ? 0 : skip, count};
}

void HARNESS_CALL harness_fault_clear_all(void) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.faults.clear();
}

int32_t HARNESS_CALL harness_fault_take(const char* function) {
  State& s = TheState();
  std::lock_guard<std::mutex> hold(s.mutex);
  auto it = s.faults.find(std::string_view(function != nullptr ? function : ""));
  if (it == s.faults.end()) return 0;
  Fault& f = it->second;
  if (f.skip > 0) {
    --f.skip;
    return 0;
  }
  if (f.count == 0) return 0;
  if (f.count > 0) --f.count;
  return 1;
}

} // extern "C"
