#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "fixtures/progman_exe.h"
#include "platform/file_services.h"
#include "progman/write_protection.h"
#include "support/fakes.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

constexpr FileStamp kOldStamp{702000000, 123456789};  // 1992, kept to the nanosecond

// The harmless text that the protection puts into PROGMAN.EXE.
constexpr std::string_view kHarmless =
    "Press [ENTER] or click on the OK button to start.                      ";

std::string patched(std::string exe, std::string_view text) {
  exe.replace(fixtures::kProgmanTextOffset, text.size(), text);
  return exe;
}

class WriteProtectionTest : public ::testing::Test {
 protected:
  WriteProtectionTest() : t(host) {}

  void setUp(unsigned iniMode, unsigned exeMode, const std::string& exeContent) {
    ini = dir.write("PROGMAN.INI", "[Settings]\r\nSaveSettings=0\r\n");
    exe = dir.write("PROGMAN.EXE", exeContent);
    original = exeContent;
    test::SetHostMode(ini, iniMode);
    test::SetHostMode(exe, exeMode);
    ASSERT_TRUE(host.setStamp(exe, kOldStamp, nullptr));
  }
  // What the windows would show: the message of a failed patch.
  void protect(FileSystem& fs) {
    messages.clear();
    if (!ProtectProgmanIni(dir.path() + "/", fs)) messages = {"Unable to read PROGMAN.EXE"};
  }
  void unprotect(FileSystem& fs) {
    messages.clear();
    if (!UnprotectProgmanIni(dir.path() + "/", fs)) messages = {"Unable to read PROGMAN.EXE"};
  }
  FileStamp exeStamp() {
    FileStamp s;
    EXPECT_TRUE(host.getStamp(exe, &s, nullptr));
    return s;
  }

  TempDir dir;
  HostFileSystem host;
  test::TestServices t;
  std::string ini, exe, original;
  std::vector<std::string> messages;
};

TEST_F(WriteProtectionTest, ProtectThenUnprotectGivesTheExecutableBackByteForByte) {
  for (unsigned exeMode : {0644u, 0444u}) {
    SCOPED_TRACE(exeMode);
    setUp(0664, exeMode, fixtures::MakeProgmanExe());

    protect(host);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(test::HostMode(ini), 0444u);
    EXPECT_EQ(test::ReadHostFile(exe), patched(original, kHarmless));
    EXPECT_EQ(exeStamp(), kOldStamp);
    EXPECT_EQ(test::HostMode(exe), exeMode);

    unprotect(host);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(test::HostMode(ini), 0644u);  // the owner gets the write bit back
    EXPECT_EQ(test::ReadHostFile(exe), original);
    EXPECT_EQ(exeStamp(), kOldStamp);
    EXPECT_EQ(test::HostMode(exe), exeMode);
  }
}

TEST_F(WriteProtectionTest, NothingChangesWhenAlreadyInTheAskedState) {
  setUp(0444, 0644, patched(fixtures::MakeProgmanExe(), kHarmless));
  host.setStamp(exe, kOldStamp, nullptr);
  protect(host);  // already protected: not even PROGMAN.EXE is touched
  EXPECT_EQ(test::ReadHostFile(exe), original);
  EXPECT_EQ(test::HostMode(ini), 0444u);

  test::SetHostMode(ini, 0644);
  original = fixtures::MakeProgmanExe();
  test::WriteHostFile(exe, original);
  unprotect(host);  // not protected: nothing to undo
  EXPECT_EQ(test::ReadHostFile(exe), original);
  EXPECT_EQ(test::HostMode(ini), 0644u);
  EXPECT_TRUE(messages.empty());
}

// Without either text to patch, the attribute alone protects, and alone
// tells the protection: a read-only PROGMAN.INI is whole, not half.
TEST_F(WriteProtectionTest, ProgramManagerOfAnotherBuildIsLeftUnchanged) {
  setUp(0644, 0644, fixtures::MakeProgmanExe({110, false}));
  const std::string windowsDir = dir.path() + "/";
  EXPECT_EQ(ReadProtection(windowsDir, host), Protection::Off);
  protect(host);
  EXPECT_EQ(test::ReadHostFile(exe), original);
  EXPECT_EQ(exeStamp(), kOldStamp);
  EXPECT_EQ(test::HostMode(ini), 0444u);  // the attribute still changes
  EXPECT_EQ(ReadProtection(windowsDir, host), Protection::On);
  unprotect(host);
  EXPECT_EQ(test::ReadHostFile(exe), original);
  EXPECT_EQ(test::HostMode(ini), 0644u);
  EXPECT_EQ(ReadProtection(windowsDir, host), Protection::Off);
  EXPECT_TRUE(messages.empty());
}

TEST_F(WriteProtectionTest, UnreadableProgmanExeIsToldAndProgmanIniKeepsItsAttribute) {
  struct Case {
    const char* name;
    std::string content;
    bool present;
  } cases[] = {
      {"missing", "", false},
      {"too short for record 107", fixtures::MakeProgmanExe({107, true}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(0644, 0444, c.content);
    if (!c.present) std::filesystem::remove(exe);
    protect(host);
    EXPECT_EQ(messages, std::vector<std::string>{"Unable to read PROGMAN.EXE"});
    EXPECT_EQ(test::HostMode(ini), 0644u);
    if (c.present) {
      EXPECT_EQ(test::ReadHostFile(exe), original);
      EXPECT_EQ(test::HostMode(exe), 0444u);  // its attributes are given back
    }
  }
}

// Wine's Program Manager is built in, so its prefix has no PROGMAN.EXE:
// there the attribute alone protects. Elsewhere a missing PROGMAN.EXE is
// still the error above.
TEST(WriteProtectionInWine, WithoutProgmanExeOnlyTheAttributeChanges) {
  TempDir prefix;
  std::string windowsDir = prefix.mkdir("drive_c/windows") + "/";
  prefix.mkdir("dosdevices");
  std::string ini = prefix.write("drive_c/windows/PROGMAN.INI", "[Settings]\r\n");
  test::SetHostMode(ini, 0644);
  HostFileSystem fs;
  EXPECT_TRUE(ProtectProgmanIni(windowsDir, fs));
  EXPECT_EQ(test::HostMode(ini), 0444u);
  EXPECT_EQ(ReadProtection(windowsDir, fs), Protection::On);
  EXPECT_TRUE(UnprotectProgmanIni(windowsDir, fs));
  EXPECT_EQ(test::HostMode(ini), 0644u);
  EXPECT_FALSE(prefix.exists("drive_c/windows/PROGMAN.EXE"));
}

// A patch that cannot be made is the routine's failure, with the reason,
// and PROGMAN.INI keeps its attribute; the windows tell it in their box.
TEST_F(WriteProtectionTest, AFailedPatchIsReturnedWithItsReason) {
  struct Case {
    const char* name;
    std::string reason;  // with the folder's path for "@"
  } cases[] = {
      {"missing", "PROGMAN.EXE cannot be found (@/PROGMAN.EXE)"},
      {"cut short", "PROGMAN.EXE is too short to be Program Manager's (1000 bytes)"},
      {"a folder", "PROGMAN.EXE cannot be patched: @/PROGMAN.EXE is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(0644, 0644, fixtures::MakeProgmanExe());
    const std::string name = c.name;
    if (name != "cut short") std::filesystem::remove(exe);
    if (name == "cut short") std::filesystem::resize_file(exe, 1000);
    if (name == "a folder") std::filesystem::create_directory(exe);
    std::string err, reason = c.reason;
    if (size_t at = reason.find('@'); at != std::string::npos) reason.replace(at, 1, dir.path());
    bool progmanExe = false;
    EXPECT_FALSE(ProtectProgmanIni(dir.path() + "/", host, &err, &progmanExe));
    EXPECT_EQ(err, reason);
    EXPECT_TRUE(progmanExe);  // the windows tell it in PROGMAN.EXE's box
    EXPECT_EQ(test::HostMode(ini), 0644u);
    EXPECT_FALSE(dir.exists("PMWARDEN.CHG"));
    std::filesystem::remove(exe);
  }
}

// A protection set by halves (PROGMAN.INI made read-only by hand, or the
// harmless text left in PROGMAN.EXE) reads as half; a save under the
// protection makes it whole, either way asked, and the new PROGMAN.INI
// comes with the attribute asked.
TEST_F(WriteProtectionTest, AHalfProtectionIsSeenAndMadeWhole) {
  const std::string plain = fixtures::MakeProgmanExe(), start = patched(plain, kHarmless);
  struct Case {
    const char* name;
    unsigned iniMode;
    std::string exe;
    bool protectAfter;
  } cases[] = {
      {"read-only by hand, protect", 0444, plain, true},
      {"read-only by hand, unprotect", 0444, plain, false},
      {"harmless text left, protect", 0644, start, true},
      {"harmless text left, unprotect", 0644, start, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(c.iniMode, 0644, c.exe);
    const std::string windowsDir = dir.path() + "/";
    EXPECT_EQ(ReadProtection(windowsDir, host), Protection::Half);
    ProtectedActionResult r = SaveUnderProtection(
        windowsDir, host, c.protectAfter, [&](const SaveOptions& save, std::string* err) {
          return SaveFileAtomically(host, ini, "[Settings]\r\n", save, err);
        });
    EXPECT_TRUE(r.acted) << r.actionError;
    EXPECT_EQ(test::ReadHostFile(ini), "[Settings]\r\n");
    EXPECT_EQ(test::HostMode(ini), c.protectAfter ? 0444u : 0644u);
    EXPECT_EQ(r.protectionError, "");
    EXPECT_EQ(ReadProtection(windowsDir, host), c.protectAfter ? Protection::On : Protection::Off);
    EXPECT_EQ(test::ReadHostFile(exe), c.protectAfter ? start : plain);
  }
}

// A change of the protection killed between its two files leaves a half
// protection beside its record: that is told as what was asked, and
// completed so. A record beside a whole protection (neither file touched,
// or both) is only forgotten; a half protection without one (set by hand)
// is no interrupted change.
TEST_F(WriteProtectionTest, AChangeKilledBetweenItsFilesIsCompletedAsAsked) {
  const std::string plain = fixtures::MakeProgmanExe(), start = patched(plain, kStartText);
  struct Case {
    unsigned iniMode;
    std::string exe;
    const char* record;  // nullptr: none
    std::optional<bool> asked;
    Protection after;
  } cases[] = {
      {0644, start, "WriteProtect=1\r\n", true, Protection::On},
      {0444, plain, "WriteProtect=0\r\n", false, Protection::Off},
      {0644, plain, "WriteProtect=1\r\n", std::nullopt, Protection::Off},
      {0444, start, "WriteProtect=0\r\n", std::nullopt, Protection::On},
      {0644, start, nullptr, std::nullopt, Protection::Half},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.iniMode << " " << (c.record ? c.record : "no record"));
    setUp(c.iniMode, 0644, c.exe);
    if (c.record) dir.write("PMWARDEN.CHG", c.record);
    const std::string windowsDir = dir.path() + "/";
    EXPECT_EQ(InterruptedProtectionChange(windowsDir, host), c.asked);
    if (c.asked) EXPECT_EQ(ProtectionAsAsked(windowsDir, host), *c.asked);
    std::string err;
    EXPECT_TRUE(CompleteInterruptedChange(windowsDir, host, &err)) << err;
    EXPECT_EQ(ReadProtection(windowsDir, host), c.after);
    EXPECT_FALSE(dir.exists("PMWARDEN.CHG"));
    EXPECT_EQ(test::ReadHostFile(ini), "[Settings]\r\nSaveSettings=0\r\n");
    std::filesystem::remove(dir.file("PMWARDEN.CHG"));
  }
}

// A read-only PROGMAN.EXE is made writable to be patched. A change killed
// before it was read-only again (its record says it was) leaves it so only
// until the next writer, which takes the write bits away again, and only
// those: a PROGMAN.EXE writable before keeps its mode.
TEST_F(WriteProtectionTest, AKilledPatchLeavesProgmanExeReadOnlyAgain) {
  const std::string plain = fixtures::MakeProgmanExe(), start = patched(plain, kStartText);
  struct Case {
    const char* name;
    unsigned iniMode, exeMode;
    std::string exe;
    const char* record;
    unsigned exeModeAfter;
    Protection after;
  } cases[] = {
      {"protect, killed before the patch", 0644, 0644, plain,
       "WriteProtect=1\r\nProgmanExeReadOnly=1\r\n", 0444, Protection::Off},
      {"protect, killed after the patch", 0644, 0644, start,
       "WriteProtect=1\r\nProgmanExeReadOnly=1\r\n", 0444, Protection::On},
      {"protect, killed after both files", 0444, 0755, start,
       "WriteProtect=1\r\nProgmanExeReadOnly=1\r\n", 0555, Protection::On},
      {"unprotect, killed before the patch", 0444, 0644, start,
       "WriteProtect=0\r\nProgmanExeReadOnly=1\r\n", 0444, Protection::On},
      {"unprotect, killed after the patch", 0444, 0664, plain,
       "WriteProtect=0\r\nProgmanExeReadOnly=1\r\n", 0444, Protection::Off},
      {"a writable PROGMAN.EXE", 0644, 0644, start, "WriteProtect=1\r\n", 0644, Protection::On},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(c.iniMode, c.exeMode, c.exe);
    dir.write("PMWARDEN.CHG", c.record);
    std::string err;
    EXPECT_TRUE(CompleteInterruptedChange(dir.path() + "/", host, &err)) << err;
    EXPECT_EQ(test::HostMode(exe), c.exeModeAfter);
    EXPECT_EQ(ReadProtection(dir.path() + "/", host), c.after);
    EXPECT_FALSE(dir.exists("PMWARDEN.CHG"));
  }
}

// An action that fails leaves both files exactly as they were: protected,
// or half protected, never less than before.
TEST_F(WriteProtectionTest, AFailedActionLeavesTheProtectionAsItWas) {
  const std::string plain = fixtures::MakeProgmanExe(), start = patched(plain, kHarmless);
  struct Case {
    unsigned iniMode;
    std::string exe;
    Protection protection;
  } cases[] = {{0444, start, Protection::On},
               {0444, plain, Protection::Half},
               {0644, start, Protection::Half},
               {0644, plain, Protection::Off}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iniMode);
    setUp(c.iniMode, 0644, c.exe);
    for (bool protectAfter : {true, false}) {
      ProtectedActionResult r = SaveUnderProtection(
          dir.path() + "/", host, protectAfter, [](const SaveOptions&, std::string* err) {
            *err = "full disk";
            return false;
          });
      EXPECT_FALSE(r.acted);
      EXPECT_EQ(r.actionError, "full disk");
      EXPECT_EQ(ReadProtection(dir.path() + "/", host), c.protection);
      EXPECT_EQ(test::HostMode(ini), c.iniMode);
      EXPECT_EQ(test::ReadHostFile(exe), c.exe);
    }
  }
}

// An attribute that cannot be set after the patch takes the patch back:
// the halves never disagree because of it, and the failure is told.
TEST_F(WriteProtectionTest, AnAttributeThatCannotBeSetTakesThePatchBack) {
  const std::string plain = fixtures::MakeProgmanExe();
  setUp(0644, 0644, plain);
  test::FaultyFileSystem fs(host);
  // PROGMAN.EXE is not read-only, so only PROGMAN.INI's attribute is set.
  fs.failOn("setAttributes", 1);
  std::string err;
  bool progmanExe = true;
  EXPECT_FALSE(ProtectProgmanIni(dir.path() + "/", fs, &err, &progmanExe));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(progmanExe);  // PROGMAN.INI's attribute: not PROGMAN.EXE's box
  EXPECT_EQ(test::ReadHostFile(exe), plain);
  EXPECT_EQ(test::HostMode(ini), 0644u);
}

// Protect and unprotect fail at each file operation in turn. PROGMAN.EXE
// is then the original or the patched file, never a mix, with its old
// stamp; PROGMAN.INI's attribute follows what the failure allows.
TEST_F(WriteProtectionTest, FailureAtAnyOperationNeverMixesTheExecutable) {
  for (bool protecting : {true, false}) {
    for (unsigned exeMode : {0644u, 0444u}) {
      std::set<std::string> failed;
      for (int step = 1; step < 200; ++step) {
        SCOPED_TRACE(testing::Message() << (protecting ? "protect" : "unprotect") << " mode "
                                        << exeMode << " step " << step);
        const std::string plain = fixtures::MakeProgmanExe();
        const std::string start = patched(plain, kHarmless);
        setUp(protecting ? 0644 : 0444, exeMode, protecting ? plain : start);
        const std::string before = original, after = protecting ? start : plain;
        const unsigned iniBefore = test::HostMode(ini);
        const unsigned iniAfter = protecting ? 0444u : 0644u;

        test::FaultyFileSystem fs(host);
        fs.failAt(step);
        if (protecting) protect(fs); else unprotect(fs);
        if (!fs.injected()) {
          EXPECT_EQ(test::ReadHostFile(exe), after);
          EXPECT_EQ(test::HostMode(ini), iniAfter);
          break;
        }
        const std::string& op = fs.failedOperation();
        failed.insert(op);
        std::string now = test::ReadHostFile(exe);
        ASSERT_TRUE(now == before || now == after) << op;
        EXPECT_EQ(exeStamp(), kOldStamp) << op;
        if (!messages.empty()) {
          // The patch failed: told, PROGMAN.EXE unchanged with its own
          // attributes, PROGMAN.INI's attribute unchanged.
          EXPECT_EQ(messages, std::vector<std::string>{"Unable to read PROGMAN.EXE"});
          EXPECT_EQ(now, before) << op;
          EXPECT_EQ(test::HostMode(ini), iniBefore) << op;
          EXPECT_EQ(test::HostMode(exe), exeMode) << op;
        } else if (now == after) {
          // Patched; only a failed attribute service can have kept
          // PROGMAN.INI as it was (those failures are not reported).
          if (test::HostMode(ini) != iniAfter) {
            EXPECT_EQ(op, "setAttributes");
          }
        } else {
          // Not patched and not told: the attributes could not be read.
          EXPECT_EQ(op, "getAttributes");
          EXPECT_EQ(test::HostMode(ini), iniBefore);
        }
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
          EXPECT_EQ(e.path().filename().string().rfind(".PROGMAN", 0), std::string::npos)
              << "temporary file left: " << e.path();
      }
      for (const char* op : {"getAttributes", "setAttributes", "getStamp", "open", "seek", "read",
                             "create", "write", "flush", "setStamp", "rename"})
        EXPECT_TRUE(failed.count(op)) << op << " never failed";
    }
  }
}

}  // namespace
}  // namespace pmw
