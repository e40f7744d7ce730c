#include "system/console.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "system/win32/wide_text.h"

namespace iomhost {

namespace {

// The console event that arrived, or -1; and when (GetTickCount64).
std::atomic<long> arrivedEvent{-1};
std::atomic<unsigned long long> firstEventAt{0};

// A second event this soon after the first is the same request.
constexpr unsigned long long kSameRequestMilliseconds = 1000;

// Runs on a thread of its own that the system creates for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  const unsigned long long at = GetTickCount64() + 1;
  unsigned long long first = 0;
  if (firstEventAt.compare_exchange_strong(first, at)) {
    arrivedEvent.store(static_cast<long>(event));
    return TRUE;
  }
  // A later one goes on to the default handler, which ends the process.
  return at - first <= kSameRequestMilliseconds ? TRUE : FALSE;
}

// The first error of a text written to standard output, 0 while none.
int outputError = 0;

void Write(DWORD which, std::FILE* stream, const std::string& text) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode)) {
    const std::wstring wide = WideFromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
  if (!written && stream == stdout && outputError == 0 && errno != EPIPE) outputError = errno;
}

} // namespace

std::vector<std::string> CommandArguments(int argc, char** argv) {
  // The runtime's argv is in the ANSI code page, where "звук.wav" is lost:
  // the wide command line holds every character.
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  return args;
}

void WriteStandardOutputText(const std::string& text) { Write(STD_OUTPUT_HANDLE, stdout, text); }

void WriteStandardErrorText(const std::string& text) { Write(STD_ERROR_HANDLE, stderr, text); }

bool FinishStandardOutput(std::string* reason) {
  if (std::fclose(stdout) != 0 && outputError == 0 && errno != EPIPE) outputError = errno;
  if (outputError == 0) return true;
  *reason = std::strerror(outputError);
  return false;
}

bool StandardErrorIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return arrivedEvent.load() != -1; }

std::string InterruptName() {
  return arrivedEvent.load() == CTRL_BREAK_EVENT ? "Ctrl-Break" : "Ctrl-C";
}

int InterruptExitCode() { return 130; }

} // namespace iomhost
