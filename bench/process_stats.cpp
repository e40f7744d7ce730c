/*
 * Reads CPU time, memory use and clocks for the running process from /proc and the system clocks.
 * A caller takes ReadTaskTimes before and after a measured stretch and gives both to Cores, which
 * turns the difference into an average load for chosen threads.
 */
#include "process_stats.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace bench {
namespace {

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

} // namespace

TaskTimes ReadTaskTimes() {
  TaskTimes times;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return times;
  while (const dirent* entry = readdir(tasks)) {
    // Thread folders have numeric names; this skips "." and "..".
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", entry->d_name);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) continue; // the thread has ended meanwhile
    long long runNs = 0;
    // The first field of schedstat is the thread's time on a CPU in nanoseconds; a thread whose
    // line does not parse is left out of the map.
    if (std::fscanf(file, "%lld", &runNs) == 1) {
      times[static_cast<pid_t>(std::atoi(entry->d_name))] = runNs;
    }
    std::fclose(file);
  }
  closedir(tasks);
  return times;
}

int64_t ResidentBytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  long long pages = 0, resident = 0;
  const int read = std::fscanf(file, "%lld %lld", &pages, &resident);
  std::fclose(file);
  // The second field counts resident pages: 2,560 pages of 4,096 bytes give 10,485,760 bytes.
  return read == 2 ? resident * sysconf(_SC_PAGESIZE) : 0;
}

int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Ns(now);
}

int64_t ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return Ns(now);
}

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

double Cores(const TaskTimes& before, const TaskTimes& after, const std::set<pid_t>& threads,
             double seconds) {
  int64_t ns = 0;
  for (const pid_t thread : threads) {
    const auto was = before.find(thread);
    const auto is = after.find(thread);
    // A thread that started or ended between the two readings has no difference to take and adds
    // nothing.
    if (was != before.end() && is != after.end()) ns += is->second - was->second;
  }
  // For example, 1,500,000,000 ns of CPU time over 3 seconds is 0.5 cores; seconds must not be 0.
  return static_cast<double>(ns) / 1e9 / seconds;
}

} // namespace bench
