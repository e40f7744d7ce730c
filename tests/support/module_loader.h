// Loads the built module as a host does: by path, at run time, and finds
// GetTheDriver by name or at ordinal 1.
#ifndef TESTS_SUPPORT_MODULE_LOADER_H
#define TESTS_SUPPORT_MODULE_LOADER_H

#include <string>

#include <iom/iom.h>

namespace test_support {

class LoadedModule {
public:
  explicit LoadedModule(const std::string& path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Error() const { return error_; }
  IOM_PFN_GET_THE_DRIVER ByName() const;
  IOM_PFN_GET_THE_DRIVER ByOrdinal() const; // null where ordinals do not exist
  void* Symbol(const char* name) const;

private:
  void* handle_ = nullptr;
  std::string error_;
};

// The module next to the running test program.
std::string ModulePath();

// A module loaded once per test program, with a driver table obtained.
struct Host {
  LoadedModule module{ModulePath()};
  IOM_DRIVER driver{};
  Host();
};
Host& TheHost();

} // namespace test_support

#endif
