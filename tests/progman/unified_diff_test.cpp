#include "progman/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/temp_dir.h"

namespace pmw {
namespace {

using Lines = std::vector<std::string>;

TEST(UnifiedDiff, EqualLinesGiveNothing) {
  EXPECT_EQ(UnifiedDiff({"a", "b"}, {"a", "b"}, "x", "y"), "");
  EXPECT_EQ(UnifiedDiff({}, {}, "x", "y"), "");
}

TEST(UnifiedDiff, HunksAsDiffPrintsThem) {
  Lines before, after;
  for (int i = 1; i <= 20; ++i) before.push_back("line " + std::to_string(i));
  after = before;
  after[1] = "changed 2";
  after.erase(after.begin() + 12);
  after.push_back("added");
  EXPECT_EQ(UnifiedDiff(before, after, "PROGMAN.INI", "PROGMAN.INI (after)"),
            "--- PROGMAN.INI\n+++ PROGMAN.INI (after)\n"
            "@@ -1,5 +1,5 @@\n line 1\n-line 2\n+changed 2\n line 3\n line 4\n line 5\n"
            "@@ -10,7 +10,6 @@\n line 10\n line 11\n line 12\n-line 13\n line 14\n line 15\n"
            " line 16\n"
            // Seven kept lines apart: a hunk of its own, as diff -u makes it.
            "@@ -18,3 +17,4 @@\n line 18\n line 19\n line 20\n+added\n");
  EXPECT_EQ(UnifiedDiff({}, {"new"}, "a", "b"), "--- a\n+++ b\n@@ -0,0 +1 @@\n+new\n");
  EXPECT_EQ(UnifiedDiff({"old"}, {}, "a", "b"), "--- a\n+++ b\n@@ -1 +0,0 @@\n-old\n");
}

// The same hunks as the system's diff, where it is installed.
TEST(UnifiedDiff, AgreesWithDiff) {
  test::TempDir dir;
  Lines before = {"[Settings]", "Order= 1 2 3", "", "[Groups]", "Group1=A", "Group2=B",
                  "Group3=C", "", "[Restrictions]", "NoRun=0"};
  Lines after = {"[Settings]", "Order= 1 3", "", "[Groups]", "Group1=A", "Group3=C",
                 ";[PMWarden]Group2=B", "", "[Restrictions]", "NoRun=1", "EditLevel=4"};
  auto write = [&](const char* name, const Lines& lines) {
    std::ofstream out(dir.file(name));
    for (const std::string& l : lines) out << l << "\n";
  };
  write("a", before);
  write("b", after);
  std::string command = "diff -u --label a --label b '" + dir.file("a") + "' '" + dir.file("b") + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) GTEST_SKIP() << "no diff here";
  std::string expected;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) expected.append(buffer, n);
  if (::pclose(pipe) == -1 || expected.empty()) GTEST_SKIP() << "no diff here";
  EXPECT_EQ(UnifiedDiff(before, after, "a", "b"), expected);
}

}  // namespace
}  // namespace pmw
