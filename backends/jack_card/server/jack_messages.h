// Where the JACK library's own messages go: to standard error as
// "jack: ...", except while the card asks a server that may not be there,
// when "cannot connect to server" is the expected answer and is not shown.
// JACK's message functions are global to the process: the card installs
// its own at its first use.
//
// Threads: any.
#ifndef BACKENDS_JACK_CARD_SERVER_JACK_MESSAGES_H
#define BACKENDS_JACK_CARD_SERVER_JACK_MESSAGES_H

namespace jcard {

void RouteJackMessages();

// JACK's messages are held back while one of these lives.
class QuietJack {
public:
  QuietJack();
  ~QuietJack();
  QuietJack(const QuietJack&) = delete;
  QuietJack& operator=(const QuietJack&) = delete;
};

} // namespace jcard

#endif
