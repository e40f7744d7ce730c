// What the JACK tests read back of an iomhost run: the size of the file it
// wrote and how often a line stands in its standard error.
#ifndef TESTS_JACK_RUN_CHECKS_H
#define TESTS_JACK_RUN_CHECKS_H

#include <cstddef>
#include <string>

namespace jack_test {

// The file's size in bytes; 0 when there is none.
size_t FileBytes(const std::string& path);
// How often `what` stands in `text`, overlapping ones counted.
size_t Count(const std::string& text, const std::string& what);

} // namespace jack_test

#endif
