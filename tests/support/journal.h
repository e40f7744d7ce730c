// The harness journal as a test reads it. The journal is off after every
// vcard_reset and decoder_reset: a test that reads it calls ClearJournal first.
#ifndef TESTS_SUPPORT_JOURNAL_H
#define TESTS_SUPPORT_JOURNAL_H

#include <string>
#include <vector>

namespace test_support {

std::vector<std::string> JournalLines();
// Only the lines whose call name starts with `prefix` ("BASS_ASIO_", "BASS_Init").
std::vector<std::string> JournalLines(const std::string& prefix);
// The call names alone, in order: "BASS_ASIO_Init", ...
std::vector<std::string> JournalCalls();
// The lines without their results: "BASS_ASIO_Init(1) = 1" becomes "BASS_ASIO_Init(1)".
std::vector<std::string> WithoutResults(const std::vector<std::string>& lines);
// Empties the journal and turns it on.
void ClearJournal();

} // namespace test_support

#endif
