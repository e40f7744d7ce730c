// Runs the built iomhost as a user would: its own process, its arguments, a
// few environment variables, and its exit code, stdout and stderr read back.
#ifndef TESTS_TOOLS_TOOL_RUNNER_H
#define TESTS_TOOLS_TOOL_RUNNER_H

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tool_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ToolRun {
  int exitCode = -1; // -1 when the tool did not end in time and was killed
  std::string out;
  std::string err;
};

// A started iomhost. The test thread only.
class RunningTool {
public:
  RunningTool(const std::vector<std::string>& args, const Environment& environment);
  // Kills the tool when it still runs.
  ~RunningTool();
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  bool Started() const { return started_; }
  // True once stdout holds `text`; false when `timeout` passes or the tool ends first.
  bool WaitForOutput(const std::string& text, std::chrono::seconds timeout);
  // Sends Ctrl-C. False where the platform cannot send it to a child.
  bool Interrupt();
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

// The folder of the test program, where iomhost, the module and the
// libraries are built; ends in a separator.
std::string BinFolder();
// The platform's name of a shared library built in the bin folder:
// "libbackend_harness.so", "backend_harness.dll".
std::string SharedLibraryPath(const std::string& stem);

// Contents of a text file; empty when it cannot be read.
std::string ReadText(const std::string& path);

} // namespace tool_test

#endif
