/*
 * Runs a program by fork and exec with its output going to a temporary file, and ends it. `pid_`
 * is the shared state: positive until the child is reaped, -1 afterwards. Only Reap clears it and
 * sets `exitCode_`, so the waits and the stopping calls go through it, and no signal is sent to a
 * process id already given back. Nothing here locks, so an object belongs to one thread at a time.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace jack_test {
namespace {

// How often a wait looks at the child: a poll of its state, not a guess.
constexpr auto kPoll = std::chrono::milliseconds(10);

} // namespace

std::string ProgramFolder() {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  // readlink adds no terminator, so its result bounds the string; on failure the path, and with it
  // the folder, is empty.
  const std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/') + 1);
}

std::string TempPath(const std::string& stem) {
  static std::atomic<int> serial{0};
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/iomtest_" +
         std::to_string(getpid()) + "_" + std::to_string(serial.fetch_add(1)) + "_" + stem;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args)
    : outputPath_(TempPath("jack_child.txt")) {
  // Built before fork, as allocating in the child isn't async-signal-safe; `argv` points into
  // `words`, which must not change afterwards.
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const int output = open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_ = fork();
  if (pid_ == 0) {
    // The child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Had the parent died before prctl took effect, no signal would come; a changed parent id
    // shows that.
    if (getppid() != parent) _exit(127);
    const int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (output >= 0) close(output);
}

ChildProcess::~ChildProcess() {
  Terminate();
  std::remove(outputPath_.c_str());
}

bool ChildProcess::Reap(bool block) {
  if (pid_ <= 0) return true;
  int status = 0;
  const pid_t result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (result == 0) return false;
  // SIGTERM gives 128 + 15 = 143; a failed waitpid gives -1 and still counts as ended.
  exitCode_ = result < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;
  return true;
}

bool ChildProcess::Running() { return !Reap(false); }

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Output().find(text) != std::string::npos) return true;
    if (!Running() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

int ChildProcess::Wait(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(kPoll);
  }
  return exitCode_;
}

int ChildProcess::Terminate(std::chrono::seconds timeout) {
  if (pid_ <= 0) return exitCode_;
  kill(pid_, SIGTERM);
  // -1 may also come from a failed waitpid; after a timeout `pid_` is still positive.
  if (Wait(timeout) == -1 && pid_ > 0) Kill();
  return exitCode_;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  // SIGKILL can't be caught and also ends a stopped child, so the blocking Reap can wait without a
  // limit.
  kill(pid_, SIGKILL);
  Reap(true);
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

std::string ChildProcess::Output() const {
  std::ifstream file(outputPath_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

} // namespace jack_test
