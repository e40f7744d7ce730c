/*
 * Splits one command's arguments into named option values and positionals, and turns the texts of
 * numeric options into checked numbers. Parse walks the list once and looks each option up in the
 * rules its caller passes, so one parser serves commands with different options. The number
 * parsers refuse the whole text at the first thing out of place and write their output only on
 * success. Parse instead stores as it goes, so after a failure the earlier arguments are still
 * held.
 */
#include "commands/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace iomhost {

bool CommandLine::Parse(const std::vector<std::string>& args,
                        const std::vector<OptionRule>& allowed, std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after "--" is positional, even when it starts with a dash, so a file named
    // "-x.wav" can be given.
    if (arg == "--") {
      positionals_.insert(positionals_.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      return true;
    }
    if (arg.size() < 2 || arg[0] != '-' || arg == "-") {
      positionals_.push_back(arg);
      continue;
    }
    // Short forms become long names before the lookup, so "-q --quiet" is caught below as the same
    // option given twice.
    std::string name = arg == "-h" ? "--help" : arg == "-q" ? "--quiet" : arg;
    std::string inlineValue;
    bool hasInlineValue = false;
    // Cuts at the first '=', so a value may itself contain one. "--channel=" gives an empty value,
    // which passes here and is left to whoever reads the option.
    size_t equals = name.find('=');
    if (name.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      inlineValue = name.substr(equals + 1);
      name = name.substr(0, equals);
      hasInlineValue = true;
    }
    const OptionRule* rule = nullptr;
    for (const OptionRule& candidate : allowed) {
      if (name == candidate.name) rule = &candidate;
    }
    if (rule == nullptr) {
      *error = "unknown option '" + arg + "'";
      return false;
    }
    if (values_.count(name) != 0) {
      *error = "option " + name + " given twice";
      return false;
    }
    if (rule->value == OptionValue::kNone) {
      if (hasInlineValue) {
        *error = "option " + name + " takes no value";
        return false;
      }
      values_[name] = "";
      continue;
    }
    if (hasInlineValue) {
      values_[name] = inlineValue;
    } else if (i + 1 < args.size()) {
      // The next argument is taken whatever it looks like: "--channel -5" stores "-5" instead of
      // treating it as an option.
      values_[name] = args[++i];
    } else {
      *error = "option " + name + " needs a value";
      return false;
    }
  }
  return true;
}

bool ParseInteger(const std::string& text, long min, long max, long* value) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit && !(i == 0 && text[i] == '-' && text.size() > 1)) return false;
  }
  // strtol reports overflow only through errno and never resets it, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  long parsed = std::strtol(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed < min || parsed > max) return false;
  *value = parsed;
  return true;
}

bool ParseChannelList(const std::string& text, long max, size_t most, std::vector<long>* channels) {
  std::vector<long> list;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    // The search starts at 1 so that a leading '-' is not taken for a range: "-3" goes whole to
    // ParseInteger, which refuses it as below 0.
    const size_t dash = item.find('-', 1);
    long first = 0;
    long last = 0;
    if (dash == std::string::npos) {
      if (!ParseInteger(item, 0, max, &first)) return false;
      last = first;
    } else if (!ParseInteger(item.substr(0, dash), 0, max, &first) ||
               !ParseInteger(item.substr(dash + 1), 0, max, &last) || last < first) {
      return false;
    }
    for (long channel = first; channel <= last; ++channel) {
      // "0,2-4" gives 0, 2, 3, 4, while "1-3,2" fails at the second 2. The size test also ends a
      // huge range after `most` entries.
      if (std::find(list.begin(), list.end(), channel) != list.end() || list.size() >= most)
        return false;
      list.push_back(channel);
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  *channels = list;
  return true;
}

bool ParseSeconds(const std::string& text, double max, double* value) {
  // Decimal only: strtod would also take "0x10" and "1e3".
  size_t points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    if ((c < '0' || c > '9') && c != '.') return false;
  }
  if (text.empty() || points > 1 || text == ".") return false;
  char* end = nullptr;
  errno = 0;
  double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(parsed)) return false;
  if (parsed <= 0 || parsed > max) return false;
  *value = parsed;
  return true;
}

} // namespace iomhost
