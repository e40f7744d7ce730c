#include "journal.h"

#include <sstream>

#include "harness/harness.h"

namespace test_support {

std::vector<std::string> JournalLines() {
  std::string text(harness_journal_text(nullptr, 0) + 1, '\0');
  harness_journal_text(text.data(), text.size());
  std::vector<std::string> lines;
  std::istringstream in(text.c_str());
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
  for (auto& line : JournalLines()) calls.push_back(line.substr(0, line.find('(')));
  return calls;
}

std::vector<std::string> WithoutResults(const std::vector<std::string>& lines) {
  std::vector<std::string> calls;
  for (const auto& line : lines) calls.push_back(line.substr(0, line.rfind(" = ")));
  return calls;
}

void ClearJournal() { harness_journal_clear(); }

} // namespace test_support
