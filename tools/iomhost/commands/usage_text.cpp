/*
 * Holds the general help as two fixed pieces of text and joins them, once, around a note that
 * FilesNote supplies. UsageText builds the whole on its first call and afterwards hands out the
 * same characters. The pieces are prose with their values typed in, so a change to an option, a
 * default or an exit code elsewhere does not show up here until the text is edited too.
 */
#include "commands/usage_text.h"

#include <string>

#include "system/help_notes.h"

namespace iomhost {

namespace {

// Ends inside the Files section, without a blank line, so that what FilesNote returns continues
// that section; a new section belongs in kTail. The literals are joined with nothing between them,
// so each line carries its own \n. Descriptions of commands and options start in the same column,
// 28 characters in, and a left part too long for that puts its description on the next line, as
// record does.
const char kHead[] =
    "Usage: iomhost [OPTIONS] COMMAND [COMMAND OPTIONS] [FILE]\n"
    "A command-line host of the ASIO IO module qo_asio.iom: it lists the ASIO\n"
    "devices, records input channels, plays a sound file on an output channel,\n"
    "and checks that what it plays comes back on an input.\n"
    "\n"
    "Commands:\n"
    "  devices [--json]          rescan and list the input and output devices\n"
    "  record [--channel LIST] [--connect PORTS] [--seconds S] OUT\n"
    "                            record input channels (0,1 or 0-7) into a\n"
    "                            16-bit 44,100 Hz file of one channel each,\n"
    "                            for S seconds or until stopped\n"
    "  play [--channel N] [--connect PORTS] [--repeat K] FILE\n"
    "                            play a sound file on an output channel\n"
    "  loopback [--channel N] [--connect OUT,IN] [FILE]\n"
    "                            play FILE or a sweep tone on output N while\n"
    "                            recording input N; tell whether, and at what\n"
    "                            delay, it came back\n"
    "  help [COMMAND]            this text, or the help of COMMAND\n"
    "\n"
    "Options:\n"
    "  --module PATH             the module to load\n"
    "  --card virtual|jack|PATH  the ASIO library the module runs on: our virtual\n"
    "                            card, our card over JACK (Linux), or the path of\n"
    "                            an ASIO library (see Cards below)\n"
    "  -q, --quiet               only errors and reports of lost samples (xruns)\n"
    "                            on standard error, the cards' lines included\n"
    "  --progress                progress lines, one a second, also when standard\n"
    "                            error is not a terminal (a log, a pipe)\n"
    "  -h, --help                this text; after a command, that command's help\n"
    "  --version                 the versions of iomhost and of the module, and\n"
    "                            where the module was loaded from\n"
    "\n"
    "Files:\n"
    "  A FILE of - is standard input (play, loopback) or standard output (record,\n"
    "  which then streams a WAV). Standard output carries only data: the device\n"
    "  list, the version, the loopback verdict, a WAV on -. Progress, status,\n"
    "  warnings and errors go to standard error.\n";

// Starts with an empty line, which closes the Files section after the note from FilesNote. The
// exit statuses are typed as digits and not taken from the exit code constants, so both places
// have to change together. The interrupt codes follow the shell convention of 128 plus the signal
// number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
const char kTail[] =
    "\n"
    "Module:\n"
    "  The module is the one --module names, else the one the environment\n"
    "  variable IOMHOST_MODULE names, else qo_asio.iom beside iomhost, else the\n"
    "  installed one in ../lib/qo_asio/ from the folder of iomhost.\n"
    "\n"
    "Cards:\n"
    "  Without --card the module runs on the ASIO library that the system finds\n"
    "  for it first: on Linux the one in the module's own folder (the JACK card\n"
    "  when installed), on Windows the BASSASIO.dll beside the module, else on\n"
    "  PATH. --card virtual and --card jack are looked up beside the module as\n"
    "  the install and the build put them (installed: virtual-card/ in the\n"
    "  module's folder). iomhost loads the chosen library before the module, so\n"
    "  that the module's import is served by it: on Linux it must have the SONAME\n"
    "  libbassasio.so, on Windows the file name BASSASIO.dll. `iomhost devices`\n"
    "  says which library is in use. On Windows the chosen BASSASIO.dll finds\n"
    "  what it needs in its own folder; the decoder, BASS.dll, is still the one\n"
    "  beside the module, else on PATH: --card changes the ASIO library only.\n"
    "\n"
    "Channels are ASIO channel numbers, counted from 0, as `iomhost devices` lists\n"
    "them. A run always opens the first listed device of its direction.\n"
    "--connect names the JACK ports of the JACK card that the channels are\n"
    "connected to, as jack_lsp lists them, separated by commas; iomhost hands\n"
    "them to the card (JCARD_INPUTS, JCARD_OUTPUTS) before it loads the module.\n"
    "A port that does not exist ends the run with exit status 4 before it\n"
    "starts, and the card names the ports there are. Other cards ignore it.\n"
    "\n"
    "Stopping:\n"
    "  Ctrl-C or SIGTERM ends a recording with its file complete (exit 0). It\n"
    "  interrupts a play or a loopback (exit 130 for Ctrl-C, 143 for SIGTERM).\n"
    "  A second one within a second of the first is the same request; a later\n"
    "  one ends iomhost at once.\n"
    "\n"
    "Exit status:\n"
    "  0    success, or a recording ended by Ctrl-C or SIGTERM\n"
    "  1    the run did not do its job (no samples, no match, a play that did\n"
    "       not end)\n"
    "  2    bad command line\n"
    "  3    module missing, not loadable or refusing this host\n"
    "  4    no device, a channel out of range, or a --connect port missing\n"
    "  5    a file that cannot be decoded or written, or standard output\n"
    "       that cannot be written\n"
    "  130  a play or a loopback interrupted by Ctrl-C (143: by SIGTERM)\n";

} // namespace

// The pointer belongs to a static string that is not changed after it is built. It stays valid
// until the statics are destroyed at exit, and the caller must not free it.
const char* UsageText() {
  // The first operand is made a std::string because two character arrays cannot be added with +.
  // Initialisation of a local static runs once even when several threads arrive together, which
  // lets this be called from any of them.
  static const std::string text = std::string(kHead) + FilesNote() + kTail;
  return text.c_str();
}

} // namespace iomhost
