// Arguments of one command: options by name, the rest in order; "-" is a
// positional (standard input or output). The global options (--module,
// -q/--quiet, --help, --version) are accepted by every command; -h and -q
// stand for --help and --quiet.
#ifndef IOMHOST_COMMANDS_COMMAND_LINE_H
#define IOMHOST_COMMANDS_COMMAND_LINE_H

#include <map>
#include <string>
#include <vector>

namespace iomhost {

// Whether an option takes a value: `--channel 1`, `--channel=1`.
enum class OptionValue { kNone, kRequired };

struct OptionRule {
  const char* name; // with its dashes: "--channel"
  OptionValue value;
};

// Main thread only.
class CommandLine {
public:
  // False with a message for an unknown option, a missing value or a repeated option.
  bool Parse(const std::vector<std::string>& args, const std::vector<OptionRule>& allowed,
             std::string* error);

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  const std::string& Value(const std::string& name) const { return values_.at(name); }
  const std::vector<std::string>& Positionals() const { return positionals_; }

private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positionals_;
};

// Any thread. Whole decimal numbers in [min, max]; no sign other than a
// leading '-'.
bool ParseInteger(const std::string& text, long min, long max, long* value);
// Channel numbers separated by commas, each a number or a range "2-5", from
// 0 to `max`; no channel twice, at most `most` in all.
bool ParseChannelList(const std::string& text, long max, size_t most, std::vector<long>* channels);
// Seconds as a decimal number, greater than 0 and at most `max`.
bool ParseSeconds(const std::string& text, double max, double* value);

} // namespace iomhost

#endif
