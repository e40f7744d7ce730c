// Which module iomhost loads, and what `--version` says of it: --module, then
// IOMHOST_MODULE, then qo_asio.iom beside iomhost, then the installed one in
// ../lib/qo_asio/ from iomhost's folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_fixtures.h"
#include "tool_runner.h"
#include "wav_file.h"

namespace {

namespace fs = std::filesystem;

using tool_test::BinFolder;
using tool_test::Describe;
using tool_test::Holds;
using tool_test::RunTool;
using tool_test::ToolRun;

// The JSON test of the device names spells out the same GUID, so the two change together.
const char kGuid[] = "CDEEF361-5BB6-453E-B625-01FB5D253120";

#ifdef _WIN32
const char* const kTool = "iomhost.exe";
// What InstallModule copies out of the build folder. A name that is not there makes copy_file
// throw, which fails the test before iomhost runs.
const std::vector<std::string> kModuleFiles{"qo_asio.iom", "BASSASIO.dll", "BASS.dll",
                                            "backend_harness.dll"};
// Paths are compared with the text iomhost prints, so they are built with the platform's own
// separator.
const char kSeparator = '\\';
#else
const char* const kTool = "iomhost";
const std::vector<std::string> kModuleFiles{"qo_asio.iom", "libbassasio.so", "libbass.so",
                                            "libbackend_harness.so"};
const char kSeparator = '/';
#endif

// The first line of the build's `--version`, newline included. Without a newline, find gives npos,
// npos + 1 wraps to 0, and the result is empty.
std::string VersionLine() {
  ToolRun run = RunTool({"--version"});
  return run.out.substr(0, run.out.find('\n') + 1);
}

TEST(IomhostModule, VersionNamesTheToolAndTheModuleLoaded) {
  ToolRun run = RunTool({"--version"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  // The first line as help2man reads it: the program's name and version.
  EXPECT_EQ(run.out.rfind("iomhost ", 0), 0u) << run.out;
  // Offset 8 is just past "iomhost ". The first character that is neither digit nor dot must be
  // the newline, so nothing may follow the number: in "iomhost 1.2\n" both searches give 11.
  EXPECT_EQ(run.out.find_first_not_of("0123456789.", 8), run.out.find('\n')) << run.out;
  EXPECT_TRUE(Holds(run.out, "\nmodule: ASIO IO Module, interface version 0.1, GUID " +
                                 std::string(kGuid) + "\n"))
      << run.out;
  EXPECT_TRUE(Holds(run.out, "\nloaded from: " + BinFolder() + "qo_asio.iom (beside iomhost)\n"))
      << run.out;
  EXPECT_EQ(run.err, "");

  // `--version` after a command takes its place: the output must equal that of `--version` alone,
  // with no device listing.
  ToolRun afterCommand = RunTool({"devices", "--version"});
  EXPECT_EQ(afterCommand.exitCode, 0) << Describe(afterCommand);
  EXPECT_EQ(afterCommand.out, run.out);
}

TEST(IomhostModule, ANamedModuleComesBeforeTheOneBesideIomhost) {
  const std::string beside = BinFolder() + "qo_asio.iom";
  // Nothing of this name may exist in the build folder: the cases below count on it to fail when
  // it is chosen.
  const std::string missing = BinFolder() + "missing.iom";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    tool_test::Environment environment;
    int exitCode;
    std::string told; // on standard output, or on standard error for a failure
  };
  // The missing path gives the order away. With --module set as well, the run succeeds only if the
  // variable is outranked. With the variable alone, it must end in exit 3, though a working module
  // lies beside iomhost.
  const std::vector<Case> cases{
      {"the variable names it",
       {"--version"},
       {{"IOMHOST_MODULE", beside}},
       0,
       "loaded from: " + beside + " (named by IOMHOST_MODULE)"},
      {"--module before the variable",
       {"--version", "--module", beside},
       {{"IOMHOST_MODULE", missing}},
       0,
       "loaded from: " + beside + " (given with --module)"},
      {"a missing named module is not passed over",
       {"devices"},
       {{"IOMHOST_MODULE", missing}},
       3,
       "iomhost: error: no module file at \"" + missing + "\" (named by IOMHOST_MODULE;"},
      {"a module that refuses",
       {"--version", "--module", BinFolder() + "refusing.iom"},
       {},
       3,
       "iomhost: error: the module refused this host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun run = RunTool(c.args, c.environment);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    // The expected exit code picks the stream: a success is told on standard output, a failure on
    // standard error.
    EXPECT_TRUE(Holds(c.exitCode == 0 ? run.out : run.err, c.told)) << Describe(run);
  }
}

// In the build, the virtual card lies beside the module: --card virtual
// finds it there and says so.
TEST(IomhostModule, CardVirtualFindsTheCardOfTheBuild) {
  ToolRun run = RunTool({"--card", "virtual", "devices"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
#ifdef _WIN32
  const std::string library = BinFolder() + "BASSASIO.dll";
#else
  const std::string library = BinFolder() + "libbassasio.so";
#endif
  // make_preferred turns the path's separators into the platform's own before it is compared with
  // the printed text; on Linux it changes nothing.
  EXPECT_TRUE(Holds(run.out, "on the ASIO library of the virtual card (--card virtual), " +
                                 fs::path(library).make_preferred().string() + "\n"))
      << run.out;
  EXPECT_TRUE(Holds(run.out, "input devices (1):\n  [0] \"Virtual Card\"")) << run.out;
}

// iomhost and the module laid out as the install lays them out.
class InstalledLayout {
public:
  // Starts with bin/ and the tool alone, so that a test can see iomhost without a module first.
  // The prefix gets native separators here because Folder, Tool and Module extend it as plain
  // text.
  InstalledLayout()
      : prefix_(fs::path(test_support::TempPath("prefix")).make_preferred().string()) {
    fs::create_directories(fs::path(prefix_) / "bin");
    fs::copy_file(fs::path(BinFolder()) / kTool, fs::path(prefix_) / "bin" / kTool);
  }
  // The error_code form of remove_all reports a failure without throwing; an exception leaving a
  // destructor would end the whole test program.
  ~InstalledLayout() {
    std::error_code ignored;
    fs::remove_all(prefix_, ignored);
  }
  // The object owns the folder tree, and a copy's destructor would remove it while the other still
  // used it.
  InstalledLayout(const InstalledLayout&) = delete;
  InstalledLayout& operator=(const InstalledLayout&) = delete;

  // Call it once for each layout, and not together with InstallBothCards: both place qo_asio.iom
  // in the same folder, and copy_file without options throws when the target exists.
  void InstallModule() {
    const fs::path folder = fs::path(prefix_) / "lib" / "qo_asio";
    fs::create_directories(folder);
    for (const std::string& file : kModuleFiles)
      fs::copy_file(fs::path(BinFolder()) / file, folder / file);
  }
#ifndef _WIN32
  // As the Linux install lays out both cards: the JACK card beside the
  // module, the virtual card in virtual-card/.
  void InstallBothCards() {
    const fs::path folder = fs::path(prefix_) / "lib" / "qo_asio";
    fs::create_directories(folder / "virtual-card");
    for (const char* file : {"qo_asio.iom", "libbass.so", "libbackend_harness.so"})
      fs::copy_file(fs::path(BinFolder()) / file, folder / file);
    // Both cards have the file name libbassasio.so, so the folder alone tells them apart: the one
    // from the jack build goes beside the module, the one from this build into virtual-card/.
    fs::copy_file(fs::path(BinFolder()) / ".." / "jack" / "bin" / "libbassasio.so",
                  folder / "libbassasio.so");
    for (const char* file : {"libbassasio.so", "libbackend_harness.so"})
      fs::copy_file(fs::path(BinFolder()) / file, folder / "virtual-card" / file);
  }
#endif
  std::string Folder() const { return prefix_ + kSeparator + "lib" + kSeparator + "qo_asio"; }
  std::string Tool() const { return prefix_ + kSeparator + "bin" + kSeparator + kTool; }
  std::string Module() const {
    return prefix_ + kSeparator + "lib" + kSeparator + "qo_asio" + kSeparator + "qo_asio.iom";
  }

private:
  std::string prefix_;
};

TEST(IomhostModule, AnInstalledIomhostFindsTheInstalledModule) {
  InstalledLayout layout;
  // The tool runs from its copy in bin/, where no module lies beside it. The one in the build
  // folder would find its neighbour and never reach the installed place.
  ToolRun none = tool_test::RunProgram(layout.Tool(), {"devices"});
  EXPECT_EQ(none.exitCode, 3) << Describe(none);
  EXPECT_TRUE(Holds(none.err, "iomhost: error: no module found: neither beside iomhost ("))
      << none.err;
  EXPECT_TRUE(Holds(none.err, "give its path with --module PATH or in IOMHOST_MODULE")) << none.err;
  ToolRun versionAlone = tool_test::RunProgram(layout.Tool(), {"--version"});
  EXPECT_EQ(versionAlone.exitCode, 3) << Describe(versionAlone);
  // Without a module, `--version` still prints its first line, the same as in the build, and
  // nothing more on standard output; the exit code 3 tells of the missing module.
  EXPECT_EQ(versionAlone.out, VersionLine());

  // The same layout now gains the module, so the only change between the failing and the passing
  // runs is the installed files.
  layout.InstallModule();
  ToolRun version = tool_test::RunProgram(layout.Tool(), {"--version"});
  ASSERT_EQ(version.exitCode, 0) << Describe(version);
  EXPECT_TRUE(Holds(version.out, "loaded from: " + layout.Module() + " (the installed module)\n"))
      << version.out;
  ToolRun devices = tool_test::RunProgram(layout.Tool(), {"devices"});
  ASSERT_EQ(devices.exitCode, 0) << Describe(devices);
  EXPECT_TRUE(Holds(devices.out, "input devices (1):\n  [0] \"Virtual Card\"")) << devices.out;
}

#ifndef _WIN32

// The installed iomhost runs on the JACK card beside the module unless
// --card chooses the virtual one; a library of another SONAME would load
// beside the module's own card and go unused, so it is refused.
TEST(IomhostModule, CardChoosesTheAsioLibraryOfAnInstallWithBothCards) {
  InstalledLayout layout;
  layout.InstallBothCards();
  // No JACK server of this name answers, whatever runs on the machine.
  const tool_test::Environment noServer{{"JACK_DEFAULT_SERVER", "iomtest_no_such_server"}};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string told; // on standard output, or on standard error for a failure
  };
  const std::string folder = layout.Folder();
  // The device count shows which card really serves: the JACK card lists no input, as no server
  // answers, and the virtual card lists one. The cases also place --card before and after the
  // command, and join its value with an equals sign.
  const std::vector<Case> cases{
      {"the system's search: the JACK card",
       {"devices"},
       0,
       "on the ASIO library of " + folder +
           "/libbassasio.so (found by the system's library "
           "search)\ninput devices (0):"},
      {"the virtual card",
       {"--card", "virtual", "devices"},
       0,
       "on the ASIO library of the virtual card (--card virtual), " + folder +
           "/virtual-card/libbassasio.so\ninput devices (1):\n  [0] \"Virtual Card\""},
      {"the JACK card by name",
       {"devices", "--card", "jack"},
       0,
       "on the ASIO library of the JACK card (--card jack), " + folder + "/libbassasio.so\n"},
      {"the virtual card by its path",
       {"--card=" + folder + "/virtual-card/libbassasio.so", "devices"},
       0,
       "input devices (1):\n  [0] \"Virtual Card\""},
      {"a library of another SONAME",
       {"--card", BinFolder() + "libother_card.so", "devices"},
       3,
       "iomhost: error: --card \"" + BinFolder() +
           "libother_card.so\" cannot serve the module: it imports its ASIO library by the "
           "SONAME libbassasio.so, which \"" +
           BinFolder() + "libother_card.so\" does not answer to, so the module runs on \"" +
           folder + "/libbassasio.so\" instead"},
      {"an empty choice", {"--card=", "devices"}, 2, "--card takes virtual, jack or the path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case runs with the JACK server name that nothing answers to, so a server running on
    // the machine cannot change the device count.
    ToolRun run = tool_test::RunProgram(layout.Tool(), c.args, noServer);
    EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
    EXPECT_TRUE(Holds(c.exitCode == 0 ? run.out : run.err, c.told)) << Describe(run);
  }
  // A recording on the chosen card, and its JSON listing.
  const std::string take = test_support::TempPath("card.wav");
  // 0.2 s at 44,100 Hz is 8820 samples. The checks are EXPECT, not ASSERT, so a failure still
  // reaches the removal of the file.
  ToolRun record = tool_test::RunProgram(
      layout.Tool(), {"--card", "virtual", "record", "--seconds", "0.2", take}, noServer);
  EXPECT_EQ(record.exitCode, 0) << Describe(record);
  EXPECT_TRUE(Holds(record.err, "wrote 8820 samples")) << record.err;
  // The recording has a temporary path of its own outside the layout's prefix, so the layout's
  // destructor does not remove it.
  std::remove(take.c_str());
  ToolRun json =
      tool_test::RunProgram(layout.Tool(), {"--card", "virtual", "devices", "--json"}, noServer);
  // This compares raw JSON text, so the order of the two keys and the spacing between them count
  // as well as their values.
  EXPECT_TRUE(Holds(json.out, "\"asioLibrary\": \"" + folder +
                                  "/virtual-card/libbassasio.so\", \"card\": \"virtual\""))
      << json.out;
}

#endif

} // namespace
