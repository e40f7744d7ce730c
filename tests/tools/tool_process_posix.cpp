/*
 * Starts and watches child processes with posix_spawn, waitpid and kill, and finds files beside
 * the running test through /proc. A started process is known by its pid alone. It is reaped once,
 * by ProcessEnded when that returns true or by KillProcess, and the pid must not be used
 * afterwards, since the system may give it to another process. The signal senders reap nothing, so
 * a caller still has to poll or kill after them.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

extern char** environ;

namespace tool_test {

std::string BinFolder() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink adds no terminator, so the length comes from its result. On failure the path is
  // empty, rfind gives npos, npos + 1 is 0 and the folder comes back empty.
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1);
}

std::string ToolPath() { return BinFolder() + "iomhost"; }

std::string SharedLibraryPath(const std::string& stem) {
  return BinFolder() + "lib" + stem + ".so";
}

std::FILE* OpenPath(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool RemovePath(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const Environment& environment, const std::string& inPath,
                  const std::string& outPath, const std::string& errPath, intptr_t* process) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    bool replaced = false;
    // The comparison takes in the "=", so a new `PATH` does not drop `PATH_EXTRA=1`.
    for (const auto& [name, value] : environment)
      if (variable.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    if (!replaced) variables.push_back(variable);
  }
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);

  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  // argv and envp point into `words` and `variables`, which must not change until posix_spawn
  // returns.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                   inPath.empty() ? "/dev/null" : inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int result = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return false;
  *process = pid;
  return true;
}

bool ProcessEnded(intptr_t process, int* exitCode) {
  int status = 0;
  pid_t result = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
  if (result == 0) return false;
  // Nothing left to wait for: reported as ended, so that a polling caller stops.
  if (result < 0) {
    *exitCode = -1;
    return true;
  }
  // A death by signal shows as the shell shows it, 128 + signal.
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // For a tool ended by SIGTERM, 15, the code is 143.
  return true;
}

void KillProcess(intptr_t process) {
  kill(static_cast<pid_t>(process), SIGKILL);
  int status = 0;
  // Blocks until the child is gone, so that no zombie stays behind.
  waitpid(static_cast<pid_t>(process), &status, 0);
}

bool InterruptProcess(intptr_t process) { return kill(static_cast<pid_t>(process), SIGINT) == 0; }

bool TerminateProcessGently(intptr_t process) {
  return kill(static_cast<pid_t>(process), SIGTERM) == 0;
}

} // namespace tool_test
