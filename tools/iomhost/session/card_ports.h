// The ports of the JACK card that a run's channels are connected to:
// --connect sets the card's own settings (JCARD_INPUTS, JCARD_OUTPUTS)
// before the module loads it, since the module passes no such thing on. The
// card lists no device while a port it is to connect is missing, and says
// on standard error which ports there are. Other cards ignore the settings.
// Main thread only.
#ifndef IOMHOST_SESSION_CARD_PORTS_H
#define IOMHOST_SESSION_CARD_PORTS_H

#include <string>
#include <vector>

namespace iomhost {

// A list of port names separated by commas, spaces around each name dropped;
// empty names are kept, as places.
std::vector<std::string> SplitPorts(const std::string& text);

// Input channels[i] from ports[i]; the other channels as the card's own
// settings say.
void ConnectInputs(const std::vector<long>& channels, const std::vector<std::string>& ports);
// Output `channel` to every one of `ports`.
void ConnectOutput(long channel, const std::vector<std::string>& ports);

// The card's port settings that name a port, as "JCARD_INPUTS=a:x,b:y";
// empty when none does.
std::string NamedPorts();
// What the card's settings connect a channel to, as a status line tells it
// ("from peer:out", "to a:in and b:in", "not connected"); empty when they
// leave it to the device's channel of that number.
std::string Connection(bool input, long channel);

} // namespace iomhost

#endif
