/*
 * Runs a program with its output sent to two temporary files and reads them back. The constructor
 * starts the process, Ended polls it, and Wait gathers the result; RunTool, RunToolWithInput and
 * RunProgram do all of it in one call. `ended_` guards the process handle: once it is set, the
 * handle has been released or was never opened, and no method touches it again. The destructor
 * removes the files, so their text has to be read before.
 */
#include "tool_runner.h"

#include <cstdio>
#include <thread>

#include "tool_process.h"
#include "wav_file.h"

namespace tool_test {

namespace {

// How often the runner looks at a running tool; a poll of state, not a guess
// at how long something takes.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Console text: the Windows runtime ends lines with "\r\n".
std::string Lines(std::string text) {
  // Each search resumes where the "\r" was erased: "a\r\nb" becomes "a\nb", and of "\r\r\n" one
  // "\r" stays.
  size_t at = 0;
  while ((at = text.find("\r\n", at)) != std::string::npos) text.erase(at, 1);
  return text;
}

} // namespace

RunningTool::RunningTool(const std::vector<std::string>& args, const Environment& environment,
                         const std::string& inputPath, const std::string& program)
    : outPath_(test_support::TempPath("iomhost_out.txt")),
      errPath_(test_support::TempPath("iomhost_err.txt")) {
  started_ = StartProcess(program.empty() ? ToolPath() : program, args, environment, inputPath,
                          outPath_, errPath_, &process_);
  // A failed start counts as ended, so that waiting, killing and destruction skip a process that
  // never was.
  ended_ = !started_;
}

RunningTool::~RunningTool() {
  if (!ended_) KillProcess(process_);
  std::remove(outPath_.c_str());
  std::remove(errPath_.c_str());
}

bool RunningTool::Ended() {
  if (!ended_ && ProcessEnded(process_, &exitCode_)) ended_ = true;
  return ended_;
}

bool RunningTool::WaitForError(const std::string& text, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (ReadText(errPath_).find(text) != std::string::npos) return true;
    if (Ended() || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool RunningTool::Interrupt() { return !ended_ && InterruptProcess(process_); }

bool RunningTool::Terminate() { return !ended_ && TerminateProcessGently(process_); }

void RunningTool::Kill() {
  // Polls first, so a tool that ended by itself keeps its real exit code.
  if (Ended()) return;
  KillProcess(process_);
  ended_ = true;
  exitCode_ = -1;
}

ToolRun RunningTool::Wait(std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!Ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kPollInterval);
  // Looks once more after the deadline: a tool that ended during the last sleep keeps its exit
  // code.
  if (!Ended()) {
    KillProcess(process_);
    ended_ = true;
    exitCode_ = -1;
  }
  ToolRun run;
  run.exitCode = exitCode_;
  run.rawOut = ReadText(outPath_);
  run.out = Lines(run.rawOut);
  run.err = Lines(ReadText(errPath_));
  return run;
}

ToolRun RunTool(const std::vector<std::string>& args, const Environment& environment,
                std::chrono::seconds timeout) {
  RunningTool tool(args, environment);
  ToolRun run = tool.Wait(timeout);
  // Put in stderr's place, so that a test printing the run shows the cause.
  if (!tool.Started()) run.err = "iomhost could not be started from " + ToolPath();
  return run;
}

ToolRun RunToolWithInput(const std::vector<std::string>& args, const std::string& inputPath) {
  RunningTool tool(args, {}, inputPath);
  ToolRun run = tool.Wait(std::chrono::seconds(120));
  if (!tool.Started()) run.err = "iomhost could not be started from " + ToolPath();
  return run;
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const Environment& environment) {
  RunningTool tool(args, environment, "", program);
  ToolRun run = tool.Wait(std::chrono::seconds(120));
  if (!tool.Started()) run.err = program + " could not be started";
  return run;
}

std::string ReadText(const std::string& path) {
  std::FILE* file = OpenPath(path, "rb");
  // To a caller that polls, a file not there yet is just one without text.
  if (file == nullptr) return "";
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

} // namespace tool_test
