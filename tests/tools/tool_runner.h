// Runs the built iomhost as a user would: its own process, its arguments, a
// few environment variables, and its exit code, stdout and stderr read back.
#ifndef TESTS_TOOLS_TOOL_RUNNER_H
#define TESTS_TOOLS_TOOL_RUNNER_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ToolRun {
  int exitCode = -1; // -1 when the tool did not end in time and was killed
  std::string out;   // lines ending in "\n" on both platforms
  std::string err;
  std::string rawOut; // the bytes of standard output as they were written
};

// A started iomhost. The test thread only.
class RunningTool {
public:
  // Standard input is `inputPath`, or empty when that is empty.
  RunningTool(const std::vector<std::string>& args, const Environment& environment,
              const std::string& inputPath = "", const std::string& program = "");
  // Kills the tool when it still runs.
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  bool Started() const { return started_; }
  // True once stderr, where progress goes, holds `text`; false when
  // `timeout` passes or the tool ends first.
  bool WaitForError(const std::string& text, std::chrono::seconds timeout);
  // Sends Ctrl-C (SIGINT). False where the platform cannot send it to a child.
  bool Interrupt();
  // Sends SIGTERM. False where the platform has no such signal.
  bool Terminate();
  // Ends the tool at once, as SIGKILL does; Wait() then reports exit code -1.
  void Kill();
  // Waits for the end, killing the tool after `timeout`.
  ToolRun Wait(std::chrono::seconds timeout);

private:
  bool Ended();

  bool started_ = false;
  bool ended_ = false;
  int exitCode_ = -1;
  std::string outPath_;
  std::string errPath_;
  intptr_t process_ = 0; // the platform's process handle or id
};

// Runs the tool to its end (at most `timeout`).
ToolRun RunTool(const std::vector<std::string>& args, const Environment& environment = {},
                std::chrono::seconds timeout = std::chrono::seconds(120));
// Runs the tool with standard input read from the file at `inputPath`.
ToolRun RunToolWithInput(const std::vector<std::string>& args, const std::string& inputPath);
// Runs another program (a shell, for a pipeline) to its end.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const Environment& environment = {});
// The built iomhost.
std::string ToolPath();

// The folder of the test program, where iomhost, the module and the
// libraries are built; ends in a separator.
std::string BinFolder();
// The platform's name of a shared library built in the bin folder:
// "libbackend_harness.so", "backend_harness.dll".
std::string SharedLibraryPath(const std::string& stem);

// A file by UTF-8 path, as std::fopen takes it; on Win32 through the wide
// API, so that names outside the ANSI code page open too.
std::FILE* OpenPath(const std::string& path, const char* mode);
bool RemovePath(const std::string& path);

// Contents of a file (UTF-8 path); empty when it cannot be read.
std::string ReadText(const std::string& path);

} // namespace tool_test

#endif
