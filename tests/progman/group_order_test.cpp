#include "progman/group_order.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace pmw {
namespace {

// The number as Program Manager reads the key: blanks before "=" are no
// part of it; anything else is no group number.
TEST(GroupNumber, ReadsTheKeyAsTheProfileFunctionsDo) {
  struct Case {
    const char* entry;
    long number;
  } cases[] = {{"1=C:\\A.GRP", 1},     {"12 = C:\\A.GRP", 12}, {"3\t=x", 3},
               {"7  =", 7},              {" 1=x", -1},            {"1 2=x", -1},
               {"=x", -1},               {"x=1", -1},             {"1", -1},
               {"1234567890=x", -1}};
  for (const Case& c : cases) EXPECT_EQ(GroupNumber(c.entry), c.number) << c.entry;
}

TEST(OrderLineFor, FollowsTheLocksAndKeepsTheRestOfTheLine) {
  struct Case {
    std::string line;
    std::vector<long> locked, unlocked;
    std::string written;
  } cases[] = {
      // As Program Manager writes it.
      {"Order= 6 5 4 2 1", {2}, {6, 5, 4, 1}, "Order= 6 5 4 1"},
      {"Order= 6 5 4 1", {}, {6, 5, 4, 1, 2}, "Order= 6 5 4 1 2"},  // back at the end
      {"Order= 3 1", {3}, {1}, "Order= 1"},
      {"Order= 3", {3}, {}, "Order="},
      {"Order=", {}, {3}, "Order= 3"},
      // A number that no group line has goes too.
      {"Order= 6 9 5", {}, {5, 6}, "Order= 6 5"},
      // Numbers coming back come in ascending order, whatever the lists' order.
      {"Order= 6", {}, {5, 2, 6, 3}, "Order= 6 2 3 5"},
      // Extra blanks and tabs stay where they were.
      {"Order=  1   2\t3 ", {2}, {1, 3}, "Order=  1\t3 "},
      {"Order=  1  3 ", {}, {1, 2, 3}, "Order=  1  3 2"},
      // A number listed twice stays so; locked, it goes wherever it stands.
      {"Order= 1 2 2 3", {}, {1, 2, 3}, "Order= 1 2 2 3"},
      {"Order= 1 2 2 3", {2}, {1, 3}, "Order= 1 3"},
      // Any spelling of the key; other words are left alone.
      {"order = 3 1", {3}, {1}, "order = 1"},
      {"Order= 1 x 12", {1}, {12}, "Order= x 12"},
      {"Orders= 1 2", {1}, {}, "Orders= 1 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrderLineFor(c.line, c.locked, c.unlocked), c.written) << c.line;
}

TEST(WriteOrderLine, OnlyTheOrderLineOfSettingsAndNoneAdded) {
  auto storeOf = [](std::vector<std::string> lines) {
    IniLineStore s;
    s.IniLines = lines;
    for (const std::string& l : lines) s.IniLinesUpper.push_back(UpperCase(l));
    return s;
  };
  GroupScan scan;
  scan.GroupEntries = {"1=MAIN.GRP", "2=GAMES.GRP", "12=TOOLS.GRP"};
  GroupItems use = {{"Main", 0}, {"Tools", 2}}, lock = {{"Games", 1}};

  IniLineStore s = storeOf({"[Settings]", "Order= 1 2 12", "[Other]", "Order= 1 2 12"});
  WriteOrderLine(s, scan, use, lock);
  EXPECT_EQ(s.IniLines, (std::vector<std::string>{"[Settings]", "Order= 1 12", "[Other]",
                                                  "Order= 1 2 12"}));

  IniLineStore none = storeOf({"[Settings]", "Window=1 2 3 4", "[Groups]", "Group1=MAIN.GRP"});
  WriteOrderLine(none, scan, use, lock);
  EXPECT_EQ(none.IniLines, (std::vector<std::string>{"[Settings]", "Window=1 2 3 4", "[Groups]",
                                                     "Group1=MAIN.GRP"}));
  EXPECT_EQ(GroupNumber("12=TOOLS.GRP"), 12);
  EXPECT_EQ(GroupNumber("=X"), -1);
  EXPECT_EQ(GroupNumber("1a=X"), -1);
}

}  // namespace
}  // namespace pmw
