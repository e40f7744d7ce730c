/*
 * Cuts a port entry at '+' and drops blanks around names and blank pieces, keeping the order: "a:x
 * + + b:y" gives "a:x" and "b:y".
 */
#include "server/wiring.h"

namespace jcard {

std::vector<std::string> SplitPeers(const std::string& entry) {
  std::vector<std::string> peers;
  size_t start = 0;
  while (start <= entry.size()) {
    size_t plus = entry.find('+', start);
    if (plus == std::string::npos) plus = entry.size();
    const std::string name = entry.substr(start, plus - start);
    const size_t first = name.find_first_not_of(" \t");
    if (first != std::string::npos)
      peers.push_back(name.substr(first, name.find_last_not_of(" \t") - first + 1));
    start = plus + 1;
  }
  return peers;
}

} // namespace jcard
