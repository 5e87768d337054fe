// The built pmwarden carries the initial settings record at its end.
#include <gtest/gtest.h>

#include <string>

#include "access/settings_record.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

std::string recordBytes(const SettingsRecord& r) { return std::string(r.begin(), r.end()); }

TEST(BuiltExecutable, EndsInTheInitialRecord) {
  std::string content = test::ReadHostFile(PMW_BUILT_EXECUTABLE);
  ASSERT_GT(content.size(), kSettingsRecordSize);
  SettingsRecord initial = InitialSettingsRecord();
  EXPECT_EQ(content.substr(content.size() - kSettingsRecordSize), recordBytes(initial));
}

}  // namespace
}  // namespace pmw
