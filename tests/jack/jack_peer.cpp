// Another JACK program for the tests, in a process of its own (so that the
// sanitizers see only one program's threads per process): it plays a signal
// on its port "out", records its port "in", and wires either to a port of
// the card once that port appears.
//
//   jack_peer SERVER NAME [options]
//     --source counter      16-bit samples 0, 1, 2 ... on "out", as floats
//     --source sine:HZ      a sine of HZ at half of full scale on "out", HZ also
//                           when the server changes its rate
//     --physical            "out" is registered as a physical port
//     --out NAMES           the output ports' names, separated by commas, each
//                           playing the signal (default "out")
//     --sleep-ms MS         sleeps MS in every 10th process callback (xruns)
//     --to PORT             connects the first output to PORT once PORT exists
//     --record FRAMES PATH  from the first sample that is not 0, records
//                           FRAMES frames of "in" as 16-bit samples to PATH,
//                           then exits 0
//     --from PORT           connects PORT to "in" once PORT exists
//     --seconds S           exits 3 after S seconds whatever else (default 60)
//
// Prints "ready" once its ports are active, and "wired" once the
// connections of --to and --from are made. Exits 2 on bad arguments, 1 when
// JACK refuses, 4 when the server shuts it down, 5 on SIGTERM: its client
// closed first, since a synchronous server would wait for a client that just
// vanished until its time-out, period after period.
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Peer {
  std::vector<jack_port_t*> outs;
  int sleepMs = 0;
  uint64_t cycles = 0;
  jack_port_t* in = nullptr;
  bool counter = false;
  double sineHz = 0;
  std::atomic<double> rate{0};
  double phase = 0; // of the sine, in cycles
  uint64_t played = 0;
  std::vector<float> recording;
  std::atomic<size_t> recorded{0};
  std::atomic<bool> gone{false};
};

// Process thread: no allocation, no lock.
int Process(jack_nframes_t frames, void* arg) {
  auto* peer = static_cast<Peer*>(arg);
  if (peer->sleepMs > 0 && ++peer->cycles % 10 == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(peer->sleepMs));
  const double step = peer->sineHz / peer->rate.load(std::memory_order_relaxed);
  for (size_t port = 0; port < peer->outs.size(); ++port) {
    auto* buffer = static_cast<float*>(jack_port_get_buffer(peer->outs[port], frames));
    uint64_t played = peer->played;
    double phase = peer->phase;
    for (jack_nframes_t n = 0; n < frames; ++n, ++played) {
      if (peer->counter) {
        buffer[n] = static_cast<float>(static_cast<int16_t>(played & 0xFFFF)) / 32768.0f;
      } else {
        buffer[n] = static_cast<float>(0.5 * std::sin(2 * M_PI * phase));
        phase += step;
      }
    }
  }
  peer->played += frames;
  peer->phase = std::fmod(peer->phase + step * frames, 1.0);
  if (peer->in != nullptr) {
    const auto* buffer = static_cast<const float*>(jack_port_get_buffer(peer->in, frames));
    size_t at = peer->recorded.load(std::memory_order_relaxed);
    for (jack_nframes_t n = 0; n < frames && at < peer->recording.size(); ++n) {
      if (at == 0 && buffer[n] == 0.0f) continue;
      peer->recording[at++] = buffer[n];
    }
    peer->recorded.store(at, std::memory_order_release);
  }
  return 0;
}

int SampleRate(jack_nframes_t rate, void* arg) {
  static_cast<Peer*>(arg)->rate.store(rate, std::memory_order_relaxed);
  return 0;
}

void Shutdown(void* arg) { static_cast<Peer*>(arg)->gone.store(true); }

volatile std::sig_atomic_t terminated = 0;

void Terminated(int) { terminated = 1; }

int Usage(const char* why) {
  std::fprintf(stderr, "jack_peer: %s\n", why);
  return 2;
}

bool WriteSamples(const std::string& path, const std::vector<float>& frames) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  for (float frame : frames) {
    const float scaled = std::fmax(-32768.0f, std::fmin(32767.0f, frame * 32768.0f));
    const auto sample = static_cast<int16_t>(std::lrint(scaled));
    std::fwrite(&sample, sizeof sample, 1, file);
  }
  return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage("usage: jack_peer SERVER NAME [options]");
  const std::string server = argv[1];
  const std::string name = argv[2];
  std::string source, to, from, recordPath, outs = "out";
  int sleepMs = 0;
  size_t recordFrames = 0;
  bool physical = false;
  double seconds = 60;
  for (int n = 3; n < argc; ++n) {
    const std::string option = argv[n];
    auto value = [&]() -> const char* { return n + 1 < argc ? argv[++n] : nullptr; };
    const char* given = nullptr;
    if (option == "--physical") {
      physical = true;
    } else if (option == "--record") {
      const char* frames = value();
      const char* path = value();
      if (frames == nullptr || path == nullptr) return Usage("--record needs FRAMES PATH");
      recordFrames = std::strtoul(frames, nullptr, 10);
      recordPath = path;
    } else if ((given = value()) == nullptr) {
      return Usage(("option " + option + " needs a value").c_str());
    } else if (option == "--source") {
      source = given;
    } else if (option == "--to") {
      to = given;
    } else if (option == "--from") {
      from = given;
    } else if (option == "--out") {
      outs = given;
    } else if (option == "--sleep-ms") {
      sleepMs = std::atoi(given);
    } else if (option == "--seconds") {
      seconds = std::atof(given);
    } else {
      return Usage(("unknown option " + option).c_str());
    }
  }

  Peer peer;
  if (source == "counter") {
    peer.counter = true;
  } else if (source.rfind("sine:", 0) == 0) {
    peer.sineHz = std::atof(source.c_str() + 5);
  } else if (!source.empty()) {
    return Usage("--source is counter or sine:HZ");
  }
  peer.recording.assign(recordFrames, 0.0f);
  peer.sleepMs = sleepMs;

  std::signal(SIGTERM, &Terminated);
  jack_status_t status{};
  jack_client_t* client = jack_client_open(
      name.c_str(),
      static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName), &status,
      server.c_str());
  if (client == nullptr) {
    std::fprintf(stderr, "jack_peer: no server \"%s\" (status 0x%x)\n", server.c_str(), status);
    return 1;
  }
  peer.rate.store(jack_get_sample_rate(client));
  jack_set_sample_rate_callback(client, &SampleRate, &peer);
  if (!source.empty()) {
    const unsigned long flags =
        JackPortIsOutput | (physical ? JackPortIsPhysical | JackPortIsTerminal : 0);
    size_t start = 0;
    for (;;) {
      const size_t comma = outs.find(',', start);
      const std::string port =
          outs.substr(start, comma == std::string::npos ? comma : comma - start);
      jack_port_t* registered =
          jack_port_register(client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
      if (registered == nullptr) {
        std::fprintf(stderr, "jack_peer: cannot register \"%s\"\n", port.c_str());
        return 1;
      }
      peer.outs.push_back(registered);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  if (recordFrames > 0)
    peer.in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  jack_set_process_callback(client, &Process, &peer);
  jack_on_shutdown(client, &Shutdown, &peer);
  if ((recordFrames > 0 && peer.in == nullptr) || jack_activate(client) != 0) {
    std::fprintf(stderr, "jack_peer: cannot set up the client\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  const std::string own = name + ":";
  bool toWired = to.empty() || peer.outs.empty();
  bool fromWired = from.empty();
  bool wiredShown = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (peer.gone.load()) return 4;
    if (terminated != 0) {
      jack_deactivate(client);
      jack_client_close(client);
      return 5;
    }
    if (!toWired && jack_port_by_name(client, to.c_str()) != nullptr)
      toWired = jack_connect(client, jack_port_name(peer.outs.front()), to.c_str()) == 0;
    if (!fromWired && jack_port_by_name(client, from.c_str()) != nullptr)
      fromWired = jack_connect(client, from.c_str(), (own + "in").c_str()) == 0;
    if (toWired && fromWired && !wiredShown) {
      std::printf("wired\n");
      std::fflush(stdout);
      wiredShown = true;
    }
    if (recordFrames > 0 && peer.recorded.load(std::memory_order_acquire) == recordFrames) {
      jack_deactivate(client);
      jack_client_close(client);
      return WriteSamples(recordPath, peer.recording) ? 0 : 1;
    }
    if (std::chrono::steady_clock::now() > deadline) return 3;
    // The card's ports appear when it runs; looking every 10 ms wires them
    // within a few periods.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
