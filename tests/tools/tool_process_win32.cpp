/*
 * Starts and watches child processes through the Win32 API, turning the tests' UTF-8 strings into
 * UTF-16. StartProcess merges the environment, quotes the arguments into one command line and
 * hands the child inheritable file handles as its standard streams. What comes back is the process
 * handle as an integer. It is closed once, by ProcessEnded when that returns true or by
 * KillProcess, and must not be used afterwards. Interrupting and gentle termination are not
 * offered here and return false.
 */
#include "tool_process.h"

#include <windows.h>

#include <cwchar>

namespace tool_test {

namespace {

std::wstring Wide(const std::string& text) {
  // A length of 0 is an error to MultiByteToWideChar, so empty text is settled here. The explicit
  // length also keeps a terminator out of the result.
  if (text.empty()) return std::wstring();
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(needed > 0 ? needed : 0), L'\0');
  if (needed > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], needed);
  return wide;
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, &narrow[0], needed, nullptr, nullptr);
  return narrow;
}

// One argument as the runtime's command-line parser splits it back; a plain
// word stays bare, as cmd.exe wants its switches.
std::string Quote(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: there the run is doubled and one more
    // escapes the quote, so a\"b becomes a\\\"b inside the quotes. Before other characters the run
    // is copied as it is.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

bool SameName(const std::wstring& variable, const std::wstring& name) {
  // The "=" must come right after the name, so `PATH` does not match `PATHEXT=`. Case is ignored,
  // as Windows does for variable names.
  if (variable.size() <= name.size() || variable[name.size()] != L'=') return false;
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, variable.c_str(),
                        static_cast<int>(name.size()), name.c_str(),
                        static_cast<int>(name.size())) == CSTR_EQUAL;
}

HANDLE InheritableFile(const std::string& path, bool forWriting) {
  // Without the inherit flag the child could not use the handle. Shared reading lets the runner
  // read the output while the child still writes it.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::string BinFolder() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::string path = Utf8(std::wstring(self, n));
  return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string ToolPath() { return BinFolder() + "iomhost.exe"; }

std::string SharedLibraryPath(const std::string& stem) { return BinFolder() + stem + ".dll"; }

std::FILE* OpenPath(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool RemovePath(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const Environment& environment, const std::string& inPath,
                  const std::string& outPath, const std::string& errPath, intptr_t* process) {
  // Wide throughout, so that arguments and variables outside the ANSI code
  // page reach the tool whole.
  std::wstring block;
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0';
       entry += std::wcslen(entry) + 1) {
    bool replaced = false;
    for (const auto& [name, value] : environment)
      if (SameName(entry, Wide(name))) replaced = true;
    if (!replaced) block.append(entry).push_back(L'\0');
  }
  if (strings != nullptr) FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : environment)
    block.append(Wide(name + "=" + value)).push_back(L'\0');
  block.push_back(L'\0');

  std::string commandLine = Quote(program);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);
  // CreateProcessW may write into its command line, so it gets a buffer of its own.
  std::wstring wideCommandLine = Wide(commandLine);

  HANDLE in = inPath.empty() ? GetStdHandle(STD_INPUT_HANDLE) : InheritableFile(inPath, false);
  HANDLE out = InheritableFile(outPath, true);
  HANDLE err = InheritableFile(errPath, true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  BOOL created = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE &&
                 err != INVALID_HANDLE_VALUE &&
                 CreateProcessW(Wide(program).c_str(), &wideCommandLine[0], nullptr, nullptr, TRUE,
                                CREATE_UNICODE_ENVIRONMENT, &block[0], nullptr, &startup, &info);
  // The child has its own copies. These must go, or the files could not be deleted later, being
  // opened without delete sharing. With no `inPath`, `in` is the test's own standard input and
  // stays open.
  if (!inPath.empty() && in != INVALID_HANDLE_VALUE) CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
  if (!created) return false;
  CloseHandle(info.hThread);
  *process = reinterpret_cast<intptr_t>(info.hProcess);
  return true;
}

bool ProcessEnded(intptr_t process, int* exitCode) {
  HANDLE handle = reinterpret_cast<HANDLE>(process);
  if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  *exitCode = GetExitCodeProcess(handle, &code) ? static_cast<int>(code) : -1;
  CloseHandle(handle);
  return true;
}

void KillProcess(intptr_t process) {
  HANDLE handle = reinterpret_cast<HANDLE>(process);
  TerminateProcess(handle, 1);
  // TerminateProcess only asks for the end; waiting makes sure the process has let go of its
  // output files before they are removed.
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

// A console event reaches a whole console group, the test included; the
// runner does not send one.
bool InterruptProcess(intptr_t) { return false; }

bool TerminateProcessGently(intptr_t) { return false; }

} // namespace tool_test
