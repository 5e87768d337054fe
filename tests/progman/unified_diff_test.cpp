#include "progman/unified_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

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

// Applies a unified diff to `before`: what it says `after` is.
Lines applyDiff(const Lines& before, const std::string& diff, size_t* changed) {
  Lines out;
  size_t at = 0;  // next line of before not yet copied
  std::istringstream in(diff);
  std::string line;
  *changed = 0;
  while (std::getline(in, line)) {
    if (line.starts_with("---") || line.starts_with("+++")) continue;
    if (line.starts_with("@@")) {
      size_t start = std::stoul(line.substr(4));  // "@@ -S[,C] +..."
      size_t count = line.find(',') < line.find(' ', 4) ? std::stoul(line.substr(line.find(',') + 1)) : 1;
      size_t first = count == 0 ? start : start - 1;
      while (at < first) out.push_back(before[at++]);
      continue;
    }
    if (line[0] == ' ') {
      EXPECT_EQ(before.at(at), line.substr(1));
      out.push_back(before[at++]);
    } else if (line[0] == '-') {
      EXPECT_EQ(before.at(at), line.substr(1));
      ++at, ++*changed;
    } else if (line[0] == '+') {
      out.push_back(line.substr(1)), ++*changed;
    }
  }
  while (at < before.size()) out.push_back(before[at++]);
  return out;
}

// Thousands of groups locked at once: the diff, found without holding a
// row of numbers for each of its edits, still takes the file from before
// to after, with no line more than the change needs.
TEST(UnifiedDiff, LargeChangesAreExactAndShortest) {
  for (size_t n : {20u, 3000u}) {
    SCOPED_TRACE(n);
    Lines before = {"[Groups]"}, after = {"[Groups]"};
    for (size_t i = 0; i < n; ++i) {
      const std::string line = "Group" + std::to_string(i) + "=G" + std::to_string(i) + ".GRP";
      before.push_back(line);
      after.push_back(i % 2 ? ";[PMWarden]" + line : line);  // every second group locked
      if (i % 7 == 0) after.push_back("Group" + std::to_string(i) + "x=NEW.GRP");
    }
    before.push_back("");
    after.push_back("");
    size_t changed = 0;
    EXPECT_EQ(applyDiff(before, UnifiedDiff(before, after, "a", "b"), &changed), after);
    EXPECT_EQ(changed, 2 * (n / 2) + (n + 6) / 7) << "a removed and an added line per locked group, one per new";
  }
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
