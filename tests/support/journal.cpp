/*
 * Copies the harness journal into lines, then filters or trims them; every reader here goes
 * through the first JournalLines.
 */
#include "journal.h"

#include <sstream>

#include "harness/harness.h"

namespace test_support {

std::vector<std::string> JournalLines() {
  // Lines may come between the two calls: read again until the text fits, so
  // that no line is cut.
  std::string text;
  for (size_t needed = harness_journal_text(nullptr, 0);;) {
    text.assign(needed + 1, '\0');
    const size_t now = harness_journal_text(text.data(), text.size());
    // Say the first call tells 100 and the buffer gets 101 bytes: if the text has grown to 120 by
    // now, the loop goes round with 121.
    if (now <= needed) {
      text.resize(now);
      break;
    }
    needed = now;
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> JournalLines(const std::string& prefix) {
  std::vector<std::string> lines;
  for (auto& line : JournalLines())
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  return lines;
}

std::vector<std::string> JournalCalls() {
  std::vector<std::string> calls;
  // A line without "(" is kept whole, since substr takes npos as "to the end".
  for (auto& line : JournalLines()) calls.push_back(line.substr(0, line.find('(')));
  return calls;
}

std::vector<std::string> WithoutResults(const std::vector<std::string>& lines) {
  std::vector<std::string> calls;
  // Cuts at the last " = ", so one among the arguments survives.
  for (const auto& line : lines) calls.push_back(line.substr(0, line.rfind(" = ")));
  return calls;
}

void ClearJournal() {
  harness_journal_clear();
  harness_journal_enable(1);
}

} // namespace test_support
