// Device names as `iomhost devices` shows them: UTF-8 whatever bytes the
// ASIO library gives, and in --json also those bytes themselves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tool_fixtures.h"
#include "tool_runner.h"

namespace {

using tool_test::Describe;
using tool_test::Holds;
using tool_test::RunTool;
using tool_test::ToolRun;

// "Café ✓" in UTF-8, and "Bad" with two bytes that are no UTF-8.
const tool_test::Environment kNames{
    {"VCARD_DEVICES", "Caf\\xc3\\xa9 \\xe2\\x9c\\x93:in=1,out=1;Bad \\xe9\\xff:in=1,out=0"}};

TEST(IomhostNames, JsonParsesAndKeepsTheNameBytes) {
  ToolRun run = RunTool({"devices", "--json"}, kNames);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  nlohmann::json listing;
  // The parser refuses text that is not UTF-8.
  ASSERT_NO_THROW(listing = nlohmann::json::parse(run.rawOut)) << run.rawOut;
  ASSERT_EQ(listing["inputs"].size(), 2u) << run.rawOut;
  ASSERT_EQ(listing["outputs"].size(), 1u) << run.rawOut;
  const nlohmann::json& utf8 = listing["inputs"][0];
  const nlohmann::json& invalid = listing["inputs"][1];
  EXPECT_EQ(utf8["nameBytes"], "436166c3a920e29c93");
  EXPECT_EQ(invalid["nameBytes"], "42616420e9ff");
  EXPECT_EQ(listing["outputs"][0]["nameBytes"], "436166c3a920e29c93");
  EXPECT_EQ(utf8["channels"][0], "Input 1");
  EXPECT_EQ(invalid["position"], 1);
#ifdef _WIN32
  // Names come in the ANSI code page, Windows-1252 here: every byte is one
  // character.
  EXPECT_EQ(utf8["name"], "Caf\xc3\x83\xc2\xa9 \xc3\xa2\xc5\x93\xe2\x80\x9c");
  EXPECT_EQ(invalid["name"], "Bad \xc3\xa9\xc3\xbf");
#else
  EXPECT_EQ(utf8["name"], "Caf\xc3\xa9 \xe2\x9c\x93");
  // A byte that is no UTF-8 is its Latin-1 character.
  EXPECT_EQ(invalid["name"], "Bad \xc3\xa9\xc3\xbf");
#endif
  const nlohmann::json& module = listing["module"];
  EXPECT_EQ(module["guid"], "CDEEF361-5BB6-453E-B625-01FB5D253120");
  EXPECT_EQ(module["path"], tool_test::BinFolder() + "qo_asio.iom");
  EXPECT_FALSE(module["name"].get<std::string>().empty());
  EXPECT_FALSE(module["version"].get<std::string>().empty());
  EXPECT_EQ(run.err, "");
}

TEST(IomhostNames, TextListingShowsTheNamesInUtf8) {
  ToolRun run = RunTool({"devices"}, kNames);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
#ifdef _WIN32
  EXPECT_TRUE(Holds(run.out, "  [1] \"Bad \xc3\xa9\xc3\xbf\"\n")) << run.out;
#else
  EXPECT_TRUE(Holds(run.out, "  [0] \"Caf\xc3\xa9 \xe2\x9c\x93\"\n")) << run.out;
  EXPECT_TRUE(Holds(run.out, "  [1] \"Bad \xc3\xa9\xc3\xbf\"\n")) << run.out;
#endif
}

} // namespace
