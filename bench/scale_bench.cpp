// The scale benchmark: N capture + N playback streams on one virtual device,
// N = 1, 8, 32, 64 by default, each run beside its floor in the same process.
//
//   scale_bench [--streams=1,8,32,64] [--seconds=20] [--runs=3] [--out=DIR] [--short]
//
// --short (or SCALE_BENCH_SHORT=1 in the environment) is N = 1 and 8 for one
// second, once: a check that the benchmark still runs, not a measurement.
//
// Exits with 1 when a run captured a wrong byte or none, a play never began,
// or the card's thread allocated during the window: faults, not timings.
//
// Prints each N's medians over the runs with their ranges, and writes
// DIR/scale.tsv (one row per run and N), DIR/scale_median.tsv (one row per N:
// each figure's median, min and max) and DIR/delivery_<N>.tsv (the
// delivery-latency distribution of every run pooled) for plot_scale.gp.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "scale_run.h"
#include "tone_file.h"

namespace {

// The defaults are the full measurement; Parse overwrites them field by field.
struct Options {
  std::vector<int> streams{1, 8, 32, 64};
  double seconds = 20;
  int runs = 3;
  std::string out = ".";
};

// Sets the three fields that make a run long and leaves the output folder as it was.
void Shorten(Options& options) {
  options.streams = {1, 8};
  options.seconds = 1;
  options.runs = 1;
}

// Reads the options from left to right, a later one overwriting an earlier one: "--short
// --seconds=5" gives N = 1 and 8 for 5 s, while "--seconds=5 --short" gives 1 s. A bad stream
// count or an unknown argument ends the process with 2, which keeps it apart from the 1 of a
// failed run.
Options Parse(int argc, char** argv) {
  Options options;
  const char* const shortRun = std::getenv("SCALE_BENCH_SHORT");
  // Applied before the arguments, so that options on the command line still override the short
  // defaults.
  if (shortRun != nullptr && std::strcmp(shortRun, "1") == 0) Shorten(options);
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto value = [&](const char* name) -> const char* {
      const size_t length = std::strlen(name);
      // Points into argv and not into the local string, so the value outlives this pass of the
      // loop. An argument shorter than the name compares unequal and gives null.
      return argument.compare(0, length, name) == 0 ? argv[i] + length : nullptr;
    };
    if (const char* list = value("--streams=")) {
      options.streams.clear();
      // strtol wants a plain char pointer to store its end in, hence the cast; the text itself is
      // not written to.
      for (char* next = const_cast<char*>(list); *next != '\0';) {
        const long n = std::strtol(next, &next, 10);
        // Also what ends the loop on text that is no number: strtol then returns 0 without moving
        // on, and 0 is refused here.
        if (n < 1 || n > 128) {
          std::fprintf(stderr, "--streams: 1 to 128 each\n");
          std::exit(2);
        }
        options.streams.push_back(static_cast<int>(n));
        if (*next == ',') ++next;
      }
    } else if (const char* seconds = value("--seconds=")) {
      options.seconds = std::atof(seconds);
    } else if (const char* runs = value("--runs=")) {
      // At least one run, since Median and the minimum and maximum need a value; text that is no
      // number reads as 0 and becomes 1.
      options.runs = std::max(1, std::atoi(runs));
    } else if (const char* out = value("--out=")) {
      options.out = out;
    } else if (argument == "--short") {
      Shorten(options);
    } else {
      std::fprintf(stderr, "usage: scale_bench [--streams=1,8,32,64] [--seconds=20] [--runs=3] "
                           "[--out=DIR] [--short]\n");
      std::exit(2);
    }
  }
  return options;
}

// Takes the sample at the rounded-down position, without interpolating, so the result is a value
// that was measured. With 10 samples and q = 0.99 the position is 8.91, so index 8, the second
// largest; only q = 1 is sure to give the maximum. The input must be in ascending order, and an
// empty one gives 0.
double Quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
}

// Finer towards the tail, where the distribution's plot is read on a log scale.
std::vector<double> DistributionQuantiles() {
  std::vector<double> quantiles;
  // Steps of 0.01 from 0 to 0.98, then of 0.001 from 0.990 to 0.998, then of 0.0001 from 0.9990 to
  // 1.0000. Each loop stops short of the next one's first value, so no quantile appears twice.
  for (int i = 0; i < 99; ++i) quantiles.push_back(i / 100.0);
  for (int i = 990; i < 999; ++i) quantiles.push_back(i / 1000.0);
  for (int i = 9990; i <= 10000; ++i) quantiles.push_back(i / 10000.0);
  return quantiles;
}

// What one run measured for one N: the module's figures and the floor that was run right after
// them.
struct Row {
  bench::ScaleFigures module;
  bench::FloorFigures floor;
};

// One figure of a row, with its name and how it is printed.
struct Column {
  const char* name;
  std::function<double(const Row&)> of;
};

// The one list behind both tables and the printed summary. Its order is the order of the columns,
// and main pairs it with the computed spreads by position, so a new figure needs only a new entry
// here.
std::vector<Column> Columns() {
  using R = const Row&;
  // Captured by value below, because the returned functions outlive this local.
  const auto ms = [](double us) { return us / 1000.0; };
  return {
      {"process_cores", [](R r) { return r.module.processCores; }},
      {"floor_cores", [](R r) { return r.floor.Total(); }},
      {"process/floor", [](R r) { return r.module.processCores / r.floor.Total(); }},
      {"capture_cores", [](R r) { return r.module.captureCores; }},
      {"playback_cores", [](R r) { return r.module.playbackCores; }},
      {"card_cores", [](R r) { return r.module.cardCores; }},
      {"other_cores", [](R r) { return r.module.otherCores; }},
      {"floor_waiters", [](R r) { return r.floor.waitersCores; }},
      {"floor_card", [](R r) { return r.floor.cardCores; }},
      {"floor_decoder", [](R r) { return r.floor.decoderCores; }},
      {"threads", [](R r) { return r.module.threads; }},
      {"rss_kib_per_stream", [](R r) { return r.module.residentKiBPerStream; }},
      {"startall_ms", [](R r) { return r.module.startAllMs; }},
      {"stopall_ms", [](R r) { return r.module.stopAllMs; }},
      {"playall_ms", [](R r) { return r.module.playAllMs; }},
      {"replay_ms", [](R r) { return r.module.replayMs; }},
      {"delivery_p50_ms", [ms](R r) { return ms(Quantile(r.module.deliveryUs, 0.5)); }},
      {"delivery_p99_ms", [ms](R r) { return ms(Quantile(r.module.deliveryUs, 0.99)); }},
      {"delivery_p999_ms", [ms](R r) { return ms(Quantile(r.module.deliveryUs, 0.999)); }},
      {"delivery_max_ms", [ms](R r) { return ms(Quantile(r.module.deliveryUs, 1.0)); }},
      {"playstart_p50_ms", [ms](R r) { return ms(Quantile(r.module.playStartUs, 0.5)); }},
      {"playstart_max_ms", [ms](R r) { return ms(Quantile(r.module.playStartUs, 1.0)); }},
      {"plays_started", [](R r) { return static_cast<double>(r.module.playStartUs.size()); }},
      {"plays_reported", [](R r) { return r.module.playsReported; }},
      {"capture_bytes", [](R r) { return static_cast<double>(r.module.captureBytes); }},
      {"capture_wrong_bytes", [](R r) { return static_cast<double>(r.module.captureWrongBytes); }},
      {"bytes_fed", [](R r) { return static_cast<double>(r.module.bytesFed); }},
      {"asio_allocations", [](R r) { return static_cast<double>(r.module.asioAllocations); }},
  };
}

// Takes a copy, so that sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: 1, 2, 3, 4 gives 3. The list must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  bench::ScratchFolder folder;
  // Written once and shared: every run's playback files are links to this tone.
  if (!bench::WriteTone(folder.path() + "/tone.wav", 10.0)) {
    std::fprintf(stderr, "cannot write the tone file\n");
    return 1;
  }
  const std::vector<Column> columns = Columns();
  // Opened before the first run, so that an output folder that cannot be written ends the program
  // before any time goes into measuring.
  FILE* table = std::fopen((options.out + "/scale.tsv").c_str(), "w");
  if (table == nullptr) {
    std::perror(options.out.c_str());
    return 1;
  }
  std::fprintf(table, "run\tstreams");
  for (const Column& column : columns) std::fprintf(table, "\t%s", column.name);
  std::fprintf(table, "\n");

  std::map<int, std::vector<Row>> rows;
  std::map<int, std::vector<double>> delivery;
  for (int run = 1; run <= options.runs; ++run) {
    // Each run goes through the whole list of N before the next run begins, so the repeats of one
    // N are spread over the session rather than taken back to back.
    for (const int n : options.streams) {
      std::fprintf(stderr, "run %d, N = %d ...\n", run, n);
      Row row;
      row.module = bench::RunModule(n, options.seconds, folder.path());
      // Has to follow RunModule: it decodes as many bytes as the module's feeds took in the
      // window, and reads them from the play links RunModule made in the folder.
      row.floor = bench::RunFloor(n, options.seconds, row.module.bytesFed, folder.path());
      std::fprintf(table, "%d\t%d", run, n);
      for (const Column& column : columns) std::fprintf(table, "\t%.6g", column.of(row));
      std::fprintf(table, "\n");
      // Hands each finished row to the system at once, so that a crash in a later run does not
      // lose it.
      std::fflush(table);
      // Copied before the row is moved into its list below, which empties it.
      delivery[n].insert(delivery[n].end(), row.module.deliveryUs.begin(),
                         row.module.deliveryUs.end());
      rows[n].push_back(std::move(row));
    }
  }
  std::fclose(table);

  for (auto& [n, samples] : delivery) {
    // Each run's samples arrive sorted, but several runs joined end to end are not, and Quantile
    // relies on the order.
    std::sort(samples.begin(), samples.end());
    FILE* file = std::fopen((options.out + "/delivery_" + std::to_string(n) + ".tsv").c_str(), "w");
    if (file == nullptr) continue;
    std::fprintf(file, "quantile\tms\n");
    for (const double q : DistributionQuantiles()) {
      std::fprintf(file, "%.5f\t%.4f\n", q, Quantile(samples, q) / 1000.0);
    }
    std::fclose(file);
  }

  // Per N and column: median, min, max over the runs.
  std::map<int, std::vector<std::array<double, 3>>> spread;
  for (const int n : options.streams) {
    for (const Column& column : columns) {
      std::vector<double> values;
      for (const Row& row : rows[n]) values.push_back(column.of(row));
      const auto [low, high] = std::minmax_element(values.begin(), values.end());
      // low and high are iterators into values; they stay good because Median sorts a copy. The
      // entries are added in the order of the columns, which is how the summary below finds them
      // again.
      spread[n].push_back({Median(values), *low, *high});
    }
  }
  if (FILE* medians = std::fopen((options.out + "/scale_median.tsv").c_str(), "w")) {
    std::fprintf(medians, "streams");
    for (const Column& column : columns) {
      std::fprintf(medians, "\t%s\t%s_min\t%s_max", column.name, column.name, column.name);
    }
    std::fprintf(medians, "\n");
    for (const int n : options.streams) {
      std::fprintf(medians, "%d", n);
      for (const auto& [median, low, high] : spread[n]) {
        std::fprintf(medians, "\t%.6g\t%.6g\t%.6g", median, low, high);
      }
      std::fprintf(medians, "\n");
    }
    std::fclose(medians);
  }

  std::printf("median of %d run(s), [min, max]; window %.0f s\n", options.runs, options.seconds);
  for (size_t c = 0; c < columns.size(); ++c) {
    std::printf("%-20s", columns[c].name);
    for (const int n : options.streams) {
      // The index c picks the same figure in both lists.
      const auto& [median, low, high] = spread[n][c];
      std::printf("  N=%-3d %9.4g [%.4g, %.4g]", n, median, low, high);
    }
    std::printf("\n");
  }
  int faults = 0;
  // Looks at every single run and not at the medians, so that one bad run among good ones still
  // fails the benchmark. It comes after the tables and the summary, which are therefore there to
  // look at when it does.
  for (const auto& [n, runs] : rows) {
    for (const Row& row : runs) {
      const bench::ScaleFigures& m = row.module;
      // playStartUs has an entry only for a stream that was fed at least one byte, so a size below
      // N means that some play never began.
      if (m.captureBytes == 0 || m.captureWrongBytes != 0 ||
          static_cast<int>(m.playStartUs.size()) != n || m.asioAllocations != 0) {
        std::fprintf(stderr,
                     "N = %d: %llu capture bytes, %llu wrong; %zu of %d plays began; %llu "
                     "allocations on the card's thread\n",
                     n, static_cast<unsigned long long>(m.captureBytes),
                     static_cast<unsigned long long>(m.captureWrongBytes), m.playStartUs.size(), n,
                     static_cast<unsigned long long>(m.asioAllocations));
        ++faults;
      }
    }
  }
  return faults == 0 ? 0 : 1;
}
