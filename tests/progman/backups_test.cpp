#include "progman/backups.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>
#include <thread>

#include "progman/ini_lines.h"
#include "support/temp_dir.h"

namespace pmw {
namespace {

using test::TempDir;

TEST(Backups, EverySaveKeepsTheFileAsItWasTheNewestTen) {
  TempDir dir;
  dir.write("PROGMAN.INI", "version 0\r\n");
  HostFileSystem fs;
  IniLineStore store;
  for (int v = 1; v <= 12; ++v) {
    store.IniLines = {"version " + std::to_string(v)};
    ASSERT_TRUE(SaveProgmanIni(store, dir.path() + "/", fs, nullptr));
  }
  std::vector<std::string> backups = ListBackups(fs, dir.path() + "/");
  ASSERT_EQ(backups.size(), kBackupsKept);
  // Oldest first: versions 2 to 11 (0 and 1 were the oldest of twelve).
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + backups.front()), "version 2\r\n");
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + backups.back()), "version 11\r\n");
  for (const std::string& b : backups) EXPECT_TRUE(b.starts_with("PROGMAN-")) << b;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "version 12\r\n");
}

TEST(Backups, NoFileNoCopy) {
  TempDir dir;
  HostFileSystem fs;
  std::string name = "x";
  EXPECT_TRUE(BackupProgmanIni(fs, dir.path() + "/", &name, nullptr));
  EXPECT_EQ(name, "");
  EXPECT_FALSE(dir.exists(kBackupFolder));
}

TEST(Backups, RestorePutsOneBackInOneStepAndKeepsTheCurrent) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "first\r\n");
  HostFileSystem fs;
  std::string first, second, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &first, &err)) << err;
  dir.write("PROGMAN.INI", "second\r\n");
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &second, &err)) << err;
  EXPECT_NE(first, second);  // within one second: numbered
  dir.write("PROGMAN.INI", "current\r\n");

  bool unchanged = true;
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, first, &unchanged, &err)) << err;
  EXPECT_FALSE(unchanged);
  EXPECT_EQ(dir.read("PROGMAN.INI"), "first\r\n");
  // What it replaced is a backup now, of its own kind.
  const std::string replaced = ListBackups(fs, windowsDir).back();
  EXPECT_TRUE(replaced.starts_with("REPLACED-")) << replaced;
  EXPECT_EQ(KindOfBackup(replaced), BackupKind::Replaced);
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + replaced), "current\r\n");
  // Put back by its name, it adds no copy: "first" is kept already.
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, replaced, &unchanged, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "current\r\n");
  EXPECT_EQ(ListBackups(fs, windowsDir).size(), 3u);
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, replaced, &unchanged, &err)) << err;
  EXPECT_TRUE(unchanged);

  std::string chosen;
  TempDir empty;
  EXPECT_FALSE(ChooseBackup(fs, empty.path() + "/", &chosen, &err));
  EXPECT_NE(err.find("there is no backup of PROGMAN.INI"), std::string::npos) << err;
}

// Copies of PROGMAN.INI as each of `versions`, kept as the saves keep
// them; their names, oldest first.
std::vector<std::string> KeepVersions(TempDir& dir, FileSystem& fs,
                                      std::initializer_list<const char*> versions) {
  std::vector<std::string> kept;
  for (const char* version : versions) {
    dir.write("PROGMAN.INI", version);
    std::string name, err;
    EXPECT_TRUE(BackupProgmanIni(fs, dir.path() + "/", &name, &err)) << err;
    kept.push_back(name);
  }
  return kept;
}

// A restore without a name takes, of the copies of changes, the newest
// that differs from the file now, going on back from what the last
// restore put back; never a restore's own copy of what it replaced. So a
// second restore goes on back instead of undoing the first, one at the
// oldest finds none, a copy that is the file as it is (a backup just
// made) is passed over; and restores, however many, keep every copy of a
// real change.
TEST(Backups, ARestoreWithoutANameChangesTheFileAndGoesOnBack) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  HostFileSystem fs;
  std::string err, chosen, name;
  // As the saves keep them: v1 and v2 kept, v3 in place.
  const std::vector<std::string> kept = KeepVersions(dir, fs, {"v1\r\n", "v2\r\n"});
  dir.write("PROGMAN.INI", "v3\r\n");
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
  EXPECT_EQ(chosen, kept[1]);
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, chosen, nullptr, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "v2\r\n");
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
  EXPECT_EQ(chosen, kept[0]);  // not the copy of v3 the restore kept
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, chosen, nullptr, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "v1\r\n");
  // Back at the oldest, none is left: v2 would undo the last restore.
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
  EXPECT_EQ(chosen, "");

  // Without a restore to go on from (its record gone), the newest copies
  // of both kinds are the file as it is, and passed over.
  std::filesystem::remove(dir.file(std::string(kBackupFolder) + "/" + kRestoreRecordName));
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &name, &err, BackupKind::Replaced)) << err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &name, &err)) << err;
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
  EXPECT_EQ(chosen, kept[1]);
  // Every copy of a change the same as the file: none is chosen.
  TempDir same;
  same.write("PROGMAN.INI", "v1\r\n");
  ASSERT_TRUE(BackupProgmanIni(fs, same.path() + "/", &name, &err)) << err;
  ASSERT_TRUE(ChooseBackup(fs, same.path() + "/", &chosen, &err)) << err;
  EXPECT_EQ(chosen, "");

  // Twelve restores of files that no copy holds yet: twelve copies of
  // what they replaced, of which the newest ten stay, and the copies of
  // changes all stay.
  for (int i = 0; i < 12; ++i) {
    dir.write("PROGMAN.INI", "edited by hand " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, kept[0], nullptr, &err)) << err;
  }
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  EXPECT_EQ(std::count_if(backups.begin(), backups.end(),
                          [](const std::string& b) { return b.starts_with("REPLACED-"); }),
            10);
  for (const std::string& k : kept)
    EXPECT_NE(std::find(backups.begin(), backups.end(), k), backups.end()) << k;
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + backups.back()), "edited by hand 11\r\n");
}

// A file that is an earlier state again by a change of its own (a lock
// and an unlock) is no restore to go on from: the newest copy that
// differs is put back, the state before the last change. A restore cut
// off once it had replaced the file is found for the next to complete.
TEST(Backups, OnlyARecordedRestoreIsGoneOnFromAndACutOffOneIsCompleted) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  HostFileSystem fs;
  std::string err, chosen;
  const std::vector<std::string> kept = KeepVersions(dir, fs, {"v1\r\n", "v2\r\n"});
  dir.write("PROGMAN.INI", "v1\r\n");  // v1 again, by a change
  bool finishing = true;
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err, &finishing)) << err;
  EXPECT_EQ(chosen, kept[1]);
  EXPECT_FALSE(finishing);

  // A restore of v1 cut off after its rename: the same asked again is v1,
  // to be completed, not v2 nor nothing.
  dir.write(std::string(kBackupFolder) + "/" + kRestoreRecordName, "Started " + kept[0] + "\r\n");
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err, &finishing)) << err;
  EXPECT_EQ(chosen, kept[0]);
  EXPECT_TRUE(finishing);
  // Finished, it is gone on from: nothing older is left.
  ASSERT_TRUE(MarkRestore(fs, windowsDir, kept[0], RestoreMark::Done, &err)) << err;
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err, &finishing)) << err;
  EXPECT_EQ(chosen, "");
  EXPECT_FALSE(finishing);
  // Changed since that restore: the record no longer counts.
  dir.write("PROGMAN.INI", "v3\r\n");
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err, &finishing)) << err;
  EXPECT_EQ(chosen, kept[1]);
}

// What a restore would change, told by the keys of the lines that differ.
TEST(Backups, KeysThatDifferNameEachChangedLineOnce) {
  const std::string now =
      "[Settings]\r\nOrder= 1 2 3\r\n[Groups]\r\nGroup1=A.GRP\r\nGroup2=B.GRP\r\n"
      "[Restrictions]\r\nNoRun=0\r\n";
  struct Case {
    const char* name;
    std::string then;
    std::vector<std::string> keys;
  } cases[] = {
      {"the same", now, {}},
      {"a group locked and its number out of Order=",
       "[Settings]\r\nOrder= 1 3\r\n[Groups]\r\nGroup1=A.GRP\r\n;[PMWarden]Group2=B.GRP\r\n"
       "[Restrictions]\r\nNoRun=0\r\n",
       {"Order", "Group2"}},
      {"a restriction, and a key around blanks",
       "[Settings]\r\nOrder= 1 2 3\r\n[Groups]\r\nGroup1=A.GRP\r\nGroup2=B.GRP\r\n"
       "[Restrictions]\r\n  NoRun =1\r\nEditLevel=2\r\n",
       {"NoRun", "EditLevel"}},
      {"a section less", "[Settings]\r\nOrder= 1 2 3\r\n", {"[Groups]", "Group1", "Group2", "[Restrictions]", "NoRun"}},
      {"bytes past a NUL, which Program Manager would not read",
       now + std::string("Group9=\0Z.GRP\r\n", 15), {"Group9"}},
      {"other line ends only",
       "[Settings]\nOrder= 1 2 3\n[Groups]\nGroup1=A.GRP\nGroup2=B.GRP\n[Restrictions]\nNoRun=0\n",
       {"the order of the lines or their ends"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysThatDiffer(now, c.then), c.keys);
  }
  EXPECT_EQ(TimeOfBackup("PROGMAN-20261222-134501-3.INI"), "2026-12-22 13:45:01");
  EXPECT_EQ(TimeOfBackup("REPLACED-20261222-134501.INI"), "2026-12-22 13:45:01");
  EXPECT_EQ(KindOfBackup("PROGMAN-20261222-134501.INI"), BackupKind::BeforeChange);
}

// The time zone of this process, set for a test and put back after it.
class TimeZone {
 public:
  TimeZone() {
    if (const char* tz = std::getenv("TZ")) before_ = tz;
  }
  ~TimeZone() {
    if (before_) ::setenv("TZ", before_->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }
  void set(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> before_;
};

// Two callers in zones 25 hours apart, one after the other: the copy made
// second is the newer, and the one a restore without a name puts back.
TEST(Backups, CopiesMadeInTwoTimeZonesSortInTheOrderTheyWereMade) {
  TimeZone zone;
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  HostFileSystem fs;
  std::string first, second, err, chosen;
  zone.set("Pacific/Kiritimati");  // UTC+14
  dir.write("PROGMAN.INI", "v1\r\n");
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &first, &err)) << err;
  zone.set("Pacific/Pago_Pago");  // UTC-11
  dir.write("PROGMAN.INI", "v2\r\n");
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &second, &err)) << err;
  dir.write("PROGMAN.INI", "v3\r\n");
  EXPECT_EQ(ListBackups(fs, windowsDir), (std::vector<std::string>{first, second}));
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
  EXPECT_EQ(chosen, second);
}

// Copies made on either side of the end of summer time, when the clocks
// show the same hour twice: made 20 minutes apart, the later shows an
// earlier hour, and is still the newer; backups tells the two hours apart
// by their zone.
TEST(Backups, CopiesMadeAcrossTheEndOfSummerTimeKeepTheirOrder) {
  using std::chrono::system_clock;
  struct Case {
    const char* zone;
    std::time_t first, second;  // seconds since 1970, UTC
    const char* firstShown;
    const char* secondShown;
    const char* firstName;
    const char* secondName;
  } cases[] = {
      {"Europe/Berlin", 1792889400, 1792890600,  // 2026-10-25 00:50 and 01:10 UTC
       "2026-10-25 02:50:00 CEST", "2026-10-25 02:10:00 CET", "PROGMAN-20261025-005000Z.INI",
       "PROGMAN-20261025-011000Z.INI"},
      {"America/New_York", 1793512200, 1793513400,  // 2026-11-01 05:50 and 06:10 UTC
       "2026-11-01 01:50:00 EDT", "2026-11-01 01:10:00 EST", "PROGMAN-20261101-055000Z.INI",
       "PROGMAN-20261101-061000Z.INI"},
  };
  TimeZone zone;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    zone.set(c.zone);
    TempDir dir;
    const std::string windowsDir = dir.path() + "/";
    HostFileSystem fs;
    std::string first, second, err, chosen;
    dir.write("PROGMAN.INI", "v1\r\n");
    ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &first, &err, BackupKind::BeforeChange,
                                 system_clock::from_time_t(c.first)))
        << err;
    dir.write("PROGMAN.INI", "v2\r\n");
    ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &second, &err, BackupKind::BeforeChange,
                                 system_clock::from_time_t(c.second)))
        << err;
    dir.write("PROGMAN.INI", "v3\r\n");
    EXPECT_EQ(first, c.firstName);
    EXPECT_EQ(second, c.secondName);
    EXPECT_EQ(ListBackups(fs, windowsDir), (std::vector<std::string>{first, second}));
    ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
    EXPECT_EQ(chosen, second);
    EXPECT_EQ(TimeOfBackup(first), c.firstShown);
    EXPECT_EQ(TimeOfBackup(second), c.secondShown);
  }
}

// Copies named in local time, as they were before, stay: listed before
// every copy named in UTC (all made after them), whatever their dates
// say; shown as their names say; put back by their names; and the first
// to go when the newest ten are kept.
TEST(Backups, CopiesNamedInLocalTimeStayAndComeFirst) {
  TimeZone zone;
  zone.set("Europe/Berlin");
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  const std::string folder = std::string(kBackupFolder) + "/";
  // Made in a zone ahead of UTC: dated after the copy made below.
  dir.write(folder + "PROGMAN-20991231-235959.INI", "old, late\r\n");
  dir.write(folder + "PROGMAN-20261025-025000.INI", "old\r\n");
  dir.write(folder + "PROGMAN-20261025-025000-2.INI", "old 2\r\n");
  dir.write(folder + "REPLACED-20261025-021000.INI", "old replaced\r\n");
  dir.write("PROGMAN.INI", "now\r\n");
  HostFileSystem fs;
  std::string made, err, chosen, name;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err, BackupKind::BeforeChange,
                               std::chrono::system_clock::from_time_t(1792890600)))
      << err;
  EXPECT_EQ(made, "PROGMAN-20261025-011000Z.INI");
  EXPECT_EQ(ListBackups(fs, windowsDir),
            (std::vector<std::string>{"REPLACED-20261025-021000.INI", "PROGMAN-20261025-025000.INI",
                                      "PROGMAN-20261025-025000-2.INI", "PROGMAN-20991231-235959.INI",
                                      made}));
  EXPECT_EQ(TimeOfBackup("PROGMAN-20261025-025000-2.INI"), "2026-10-25 02:50:00");
  // The copy made is the file as it is: the newest that differs is the
  // newest of the old ones.
  ASSERT_TRUE(ChooseBackup(fs, windowsDir, &chosen, &err)) << err;
  EXPECT_EQ(chosen, "PROGMAN-20991231-235959.INI");
  ASSERT_TRUE(BackupNamed(fs, windowsDir, "/", "progman-20261025-025000.ini", &name, &err)) << err;
  ASSERT_TRUE(RestoreProgmanBackupCopy(fs, windowsDir, name, nullptr, &err)) << err;
  EXPECT_EQ(dir.read("PROGMAN.INI"), "old\r\n");
  // Seven more copies of changes make eleven: the oldest of the old goes.
  for (int i = 0; i < 7; ++i) {
    dir.write("PROGMAN.INI", "change " + std::to_string(i) + "\r\n");
    ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  }
  EXPECT_FALSE(dir.exists(folder + "PROGMAN-20261025-025000.INI"));
  EXPECT_TRUE(dir.exists(folder + "PROGMAN-20261025-025000-2.INI"));
  EXPECT_TRUE(dir.exists(folder + "PROGMAN-20991231-235959.INI"));
  EXPECT_EQ(ListBackups(fs, windowsDir).back(), made);
}

// restore takes a backup as backups names it, or as a path to it in this
// installation's PMWARDEN.BAK; nothing else.
TEST(Backups, ABackupIsNamedByItsNameOrByAPathInItsFolder) {
  TempDir dir;
  const std::string windowsDir = dir.mkdir("WINDOWS") + "/";
  dir.write("WINDOWS/PROGMAN.INI", "now\r\n");
  dir.write("OTHER/PMWARDEN.BAK/PROGMAN-20261222-134501.INI", "elsewhere\r\n");
  HostFileSystem fs;
  std::string made, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  std::string lower = made;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  ::symlink(dir.file("WINDOWS").c_str(), dir.file("LINK").c_str());
  struct Case {
    std::string given, currentDirectory;
    bool names;
    std::string says;
  } cases[] = {
      {made, "/", true, ""},
      {"PMWARDEN.BAK/" + made, "/", true, ""},  // as restore tells it, from anywhere
      {"pmwarden.bak/" + made, "/", true, ""},
      {"pmwarden.bak/" + lower, "/", true, ""},  // a DOS name, in any case
      {dir.file("WINDOWS/PMWARDEN.BAK/" + made), "/", true, ""},
      {"WINDOWS/PMWARDEN.BAK/" + made, dir.path(), true, ""},
      {dir.file("LINK/PMWARDEN.BAK/") + made, "/", true, ""},
      {"../WINDOWS/./PMWARDEN.BAK/" + made, dir.file("LINK"), true, ""},
      {dir.file("OTHER/PMWARDEN.BAK/PROGMAN-20261222-134501.INI"), "/", false,
       "is not in this installation's backup folder"},
      {"PROGMAN-19990101-000000.INI", "/", false, "there is no backup PROGMAN-19990101-000000.INI in"},
      {"PROGMAN.INI", "/", false, "there is no backup PROGMAN.INI in"},
      {"", "/", false, "\"\" names no backup: give a name as pmwarden-ctl backups shows it"},
      {"PMWARDEN.BAK/", "/", false, "\"PMWARDEN.BAK/\" names no backup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string name;
    err.clear();
    EXPECT_EQ(BackupNamed(fs, windowsDir, c.currentDirectory, c.given, &name, &err), c.names);
    if (c.names) {
      EXPECT_EQ(name, made);
    }
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
  }
}

// Names that are not ours, however close, are left alone and never stop
// a copy: a 20-digit number of the current second once aborted every write.
TEST(Backups, NamesThatDoNotParseAreIgnored) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  HostFileSystem fs;
  std::string made, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  const std::string stem = made.substr(0, 24);
  const std::vector<std::string> strangers = {
      stem + "-99999999999999999999.INI", stem + "-0.INI", stem + "--2.INI", stem + "-2-3.INI",
      stem + "Z.INI", stem + "-2Z.INI", "PROGMAN-2026122x-101010.INI", "PROGMAN-20261223-1010.INI",
      "PROGMAN.INI"};
  for (const std::string& name : strangers) dir.write(std::string(kBackupFolder) + "/" + name, "x");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  std::vector<std::string> backups = ListBackups(fs, windowsDir);
  EXPECT_EQ(backups.size(), 4u);
  for (const std::string& name : strangers) {
    EXPECT_EQ(std::find(backups.begin(), backups.end(), name), backups.end()) << name;
    EXPECT_TRUE(dir.exists(std::string(kBackupFolder) + "/" + name)) << name;
  }
  EXPECT_EQ(backups.back(), made);
}

// Copies dated after now (put there by someone) never make the copy just
// made go at once: the one reported kept is kept.
TEST(Backups, TheCopyJustMadeIsKeptWhateverTheFolderHolds) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  for (int month = 1; month <= 12; ++month) {
    char name[40];
    std::snprintf(name, sizeof name, "PROGMAN-2099%02d01-000000.INI", month);
    dir.write(std::string(kBackupFolder) + "/" + name, "planted");
  }
  HostFileSystem fs;
  std::string made, err;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
  EXPECT_EQ(dir.read(std::string(kBackupFolder) + "/" + made), "now\r\n");
  EXPECT_EQ(ListBackups(fs, windowsDir).size(), kBackupsKept);
}

// A copy is no more readable than the file it keeps, and the folder no
// more open than the Windows directory.
TEST(Backups, CopiesTakeTheModeOfTheFileAndTheFolderThatOfTheWindowsDirectory) {
  struct Case {
    unsigned iniMode, windowsMode, folderMode;
  } cases[] = {{0600, 0700, 0700}, {0644, 0755, 0755}, {0444, 0750, 0750}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iniMode);
    TempDir dir;
    std::string windowsDir = dir.mkdir("WINDOWS") + "/";
    test::SetHostMode(dir.write("WINDOWS/PROGMAN.INI", "secret\r\n"), c.iniMode);
    test::SetHostMode(dir.file("WINDOWS"), c.windowsMode);
    HostFileSystem fs;
    std::string made, err;
    ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, &made, &err)) << err;
    EXPECT_EQ(test::HostMode(dir.file("WINDOWS/PMWARDEN.BAK/" + made)), c.iniMode);
    EXPECT_EQ(test::HostMode(dir.file("WINDOWS/PMWARDEN.BAK")), c.folderMode);
  }
}

// Copies made at once by several writers in one second are all kept.
TEST(Backups, CopiesMadeAtOnceAreAllKept) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  HostFileSystem fs;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, nullptr, nullptr));  // the folder exists
  std::vector<std::thread> writers;
  std::vector<std::string> names(8);
  std::vector<int> ok(8, 0);
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      HostFileSystem own;
      ok[i] = BackupProgmanIni(own, windowsDir, &names[i], nullptr);
    });
  for (std::thread& t : writers) t.join();
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(std::count(ok.begin(), ok.end(), 1), 8);
  EXPECT_EQ(distinct.size(), 8u);
  EXPECT_EQ(ListBackups(fs, windowsDir).size(), 9u);
}

// A crash while a copy was being written leaves a temporary file in the
// backup folder; the next copy removes it.
TEST(Backups, TemporaryCopiesOfKilledSavesGo) {
  TempDir dir;
  const std::string windowsDir = dir.path() + "/";
  dir.write("PROGMAN.INI", "now\r\n");
  const std::string leftover = std::string(kBackupFolder) + "/.PROGMAN-20261223-101010.INI.pmw2147483646-0";
  dir.write(leftover, "half");
  HostFileSystem fs;
  ASSERT_TRUE(BackupProgmanIni(fs, windowsDir, nullptr, nullptr));
  EXPECT_FALSE(dir.exists(leftover));
}

}  // namespace
}  // namespace pmw
