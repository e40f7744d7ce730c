#include "tool_process.h"

#include <windows.h>

#include <cstring>

namespace tool_test {

namespace {

// One argument as the runtime's command-line parser splits it back.
std::string Quote(const std::string& word) {
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

bool SameName(const std::string& variable, const std::string& name) {
  if (variable.size() <= name.size() || variable[name.size()] != '=') return false;
  return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, variable.c_str(), static_cast<int>(name.size()),
                        name.c_str(), static_cast<int>(name.size())) == CSTR_EQUAL;
}

HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

std::string BinFolder() {
  char self[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

std::string ToolPath() { return BinFolder() + "iomhost.exe"; }

std::string SharedLibraryPath(const std::string& stem) { return BinFolder() + stem + ".dll"; }

bool StartProcess(const std::string& program, const std::vector<std::string>& args,
                  const Environment& environment, const std::string& outPath, const std::string& errPath,
                  intptr_t* process) {
  std::string block;
  char* strings = GetEnvironmentStringsA();
  for (const char* entry = strings; entry != nullptr && *entry != '\0'; entry += std::strlen(entry) + 1) {
    bool replaced = false;
    for (const auto& [name, value] : environment)
      if (SameName(entry, name)) replaced = true;
    if (!replaced) block.append(entry).push_back('\0');
  }
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : environment) block.append(name + "=" + value).push_back('\0');
  block.push_back('\0');

  std::string commandLine = Quote(program);
  for (const std::string& arg : args) commandLine += " " + Quote(arg);

  HANDLE out = InheritableFile(outPath);
  HANDLE err = InheritableFile(errPath);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION info{};
  BOOL created = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                 CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, block.data(),
                                nullptr, &startup, &info);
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
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

// A console event reaches a whole console group, the test included; the
// runner does not send one.
bool InterruptProcess(intptr_t) { return false; }

} // namespace tool_test
