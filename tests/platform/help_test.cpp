/*
 * Checks message box titles and button captions, the parsing of the shipped help file, and the
 * opening of a help topic. The help tests read real files through HostFileSystem, and WinHelp
 * passes the topic it finds to a viewer that only records, so a shown topic can be compared and a
 * refusal leaves the record unchanged.
 */
#include <gtest/gtest.h>

#include "platform/file_services.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "support/fakes.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

TEST(MessageBox, KindsHaveTheirTitlesAndButtonsTheirOrder) {
  EXPECT_STREQ(MessageTitle(MessageKind::Warning), "Warning");
  EXPECT_STREQ(MessageTitle(MessageKind::Error), "Error");
  EXPECT_STREQ(MessageTitle(MessageKind::Information), "Information");
  EXPECT_STREQ(MessageTitle(MessageKind::Confirmation), "Confirm");
  std::vector<std::string> captions;
  // Flags joined with OR carry no order, so Yes, No, Abort, Help has to come from ButtonsInOrder
  // itself.
  for (Button b : ButtonsInOrder(kButtonHelp | kButtonNo | kButtonYes | kButtonAbort))
    captions.push_back(ButtonCaption(b));
  EXPECT_EQ(captions, (std::vector<std::string>{"&Yes", "&No", "Abort", "&Help"}));
}

TEST(Help, ShippedHelpFileHasATopicForEveryContext) {
  HostFileSystem fs;
  std::string content;
  ASSERT_TRUE(ReadWholeFile(fs, PMW_HELP_FILE, &content, nullptr));
  HelpFile help;
  std::string err;
  ASSERT_TRUE(ParseHelpFile(content, &help, &err)) << err;
  for (int context = 1; context <= 6; ++context) {
    // Stops at the first context without a topic, so the two lookups below work on an entry that
    // is there.
    ASSERT_TRUE(help.topics.count(context)) << context;
    EXPECT_FALSE(help.topics[context].title.empty());
    EXPECT_FALSE(help.topics[context].text.empty());
  }
}

TEST(Help, OpensAtTheContextOrSaysWhyNot) {
  test::TempDir dir;
  std::string path = dir.write("PMWARDEN.HLP", "PMWARDEN HELP 1\n@topic 5 Editor\nLocks.\n");
  HostFileSystem fs;
  test::RecordingHelpViewer viewer;

  std::string err;
  EXPECT_TRUE(WinHelp(fs, viewer, path, 5, &err)) << err;
  ASSERT_EQ(viewer.topics.size(), 1u);
  EXPECT_EQ(viewer.topics[0].title, "Editor");
  EXPECT_EQ(viewer.topics[0].text, "Locks.\n");

  EXPECT_FALSE(WinHelp(fs, viewer, path, 4, &err));
  EXPECT_EQ(err, "The help file has no topic for context 4.");
  EXPECT_FALSE(WinHelp(fs, viewer, dir.file("MISSING.HLP"), 1, &err));
  EXPECT_NE(err.find("MISSING.HLP"), std::string::npos) << err;
  dir.write("BAD.HLP", "not help\n");
  EXPECT_FALSE(WinHelp(fs, viewer, dir.file("BAD.HLP"), 1, &err));
  EXPECT_NE(err.find("This is not a PMWarden help file."), std::string::npos) << err;
  // Still the one topic of the first call: none of the three refusals reached the viewer.
  EXPECT_EQ(viewer.topics.size(), 1u);
}

}  // namespace
}  // namespace pmw
