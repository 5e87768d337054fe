// Writes the seed corpus of every fuzz target, made by the project's own
// fixture generator: OUTDIR/<target>/<seed>.
// Usage: pmw-make-seeds OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "access/settings_record.h"
#include "fixtures/demo_windows.h"
#include "fixtures/group_file.h"

namespace fs = std::filesystem;

namespace {

std::string outDir;

void seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(outDir + "/" + target);
  std::ofstream(outDir + "/" + target + "/" + name, std::ios::binary) << bytes;
}

std::string recordBytes(const pmw::SettingsRecord& r) { return std::string(r.begin(), r.end()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  outDir = argv[1];
  using pmw::fixtures::DemoProgmanIni;

  // The line store: a PROGMAN.INI, then the operations' bytes at the end.
  const std::string ops = "\x01\x02\x03\x00\x04\x02\x01\x05";
  std::string demo = DemoProgmanIni();
  seed("ini", "demo", demo + ops);
  seed("ini", "no-restrictions", "[Settings]\r\nSaveSettings=1\r\n[Groups]\r\nGroup1=A.GRP\r\n" + ops);
  seed("ini", "restrictions-first",
       "[Restrictions]\r\nNoClose=1\r\n\r\n[Groups]\r\nGroup1=C:\\WINDOWS\\NORUN.GRP\r\n"
       ";[PMWarden]Group2=MAIN.GRP\r\n" + ops);
  seed("ini", "stale-mirror", "[Restrictions]\r[Groups]\r;[PMWarden]GroupNoRun" + ops);
  seed("ini", "lower-case", "[groups]\nGROUP1=x.grp\n[restrictions]\nnorun = $1F\nEditLevel=70000\n" + ops);

  // Group files as Program Manager writes them.
  seed("group_title", "main", pmw::fixtures::MakeGroupFile(
                                  {"Main", {{"File Manager", "WINFILE.EXE", ""},
                                            {"Control Panel", "CONTROL.EXE", ""}}}));
  seed("group_title", "empty", pmw::fixtures::MakeGroupFile({"", {}}));
  seed("group_title", "long-title", pmw::fixtures::MakeGroupFileWithRawTitle(std::string(120, 'T')));

  // The program's file and an earlier version's: a mode byte, the length
  // of the program part in two bytes (little-endian), the program, then
  // the old file.
  pmw::SettingsRecord initial = pmw::InitialSettingsRecord();
  pmw::SettingsRecord withPassword = initial;
  pmw::StorePasswordInRecord(withPassword, "SECRET");
  auto records = [](char mode, const std::string& program, const std::string& old) {
    std::string head{mode, static_cast<char>(program.size() & 0xff),
                     static_cast<char>(program.size() >> 8)};
    return head + program + old;
  };
  std::string program = std::string(600, '\x7f') + recordBytes(initial);
  std::string old = "old program" + recordBytes(withPassword);
  seed("settings_record", "initial", records(0, program, ""));
  seed("settings_record", "verifier", records(0, std::string(600, '\x7f') + recordBytes(withPassword), ""));
  seed("settings_record", "carry-over", records(1, program, old));
  seed("settings_record", "parked", records(2, program, old));
  seed("settings_record", "short-old", records(1, program, "old"));

  // DOS paths, and the drive list of PMWARDEN_DRIVES before them.
  for (const char* path : {"C:\\WINDOWS\\MAIN.GRP", "..\\PMWARDEN\\PMWARDEN.GRP", "MAIN.GRP",
                           "\\WINDOWS\\..\\..\\..\\X.GRP", "D:\\APPS\\..\\..\\WORD.GRP", "E:\\X",
                           "c:/windows/./games.grp"})
    seed("dos_path", "p" + std::to_string(std::hash<std::string>{}(path) % 100000),
         std::string("C=c;D=d\n") + path);

  // Lock profiles as the README and the fleet guide write them, and a
  // file that is none.
  seed("profile", "full", "[PMWarden]\r\nExclusive=1\r\nWriteProtect=1\r\nSaveSettings=0\r\n"
                          "[Locked]\r\nGames\r\nGroup7\r\n[Restrictions]\r\nNoRun=1\r\nEditLevel=2\r\n");
  seed("profile", "commented", "\xEF\xBB\xBF; lab\n\n[ locked ]\nAccessories\n;Games\n");
  seed("profile", "wrong", "[Locked]\nMain\n[Restrictions]\nNoRun=on\nEditLevel=9\nNoRun=1\n[Other]\nx\n");
  seed("profile", "no-profile", "[client]\npassword=x\n");

  // PROGMAN.INI and group files of every shape for the shape check.
  seed("file_shape", "demo", demo);
  seed("file_shape", "lossy", "[Groups]\r\n" + std::string(300, 'x') + "\r\nA=1\x1a" + "B=2\r\n");
  seed("file_shape", "group", pmw::fixtures::MakeGroupFile({"Main", {{"File Manager", "WINFILE.EXE", ""}}}));
  seed("file_shape", "long-title", pmw::fixtures::MakeGroupFileWithRawTitle(std::string(700, 'T')));
  // What PMWarden reads back of its own: a line of CHANGES.LOG, a kept
  // state, a time and a length as log --since and unlock --for take them.
  seed("record", "change",
       "{\"time\": \"2026-12-25T14:47:27Z\", \"event\": \"change\", \"program\": \"watch\", "
       "\"command\": \"lock Games\", \"uid\": 1000, \"user\": \"ann\", \"windowsDirectory\": "
       "\"/home/ann/WINDOWS/\", \"locked\": [\"Games\"], \"unlocked\": [], \"restrictionsBefore\": "
       "{\"NoRun\": 0, \"NoClose\": 0, \"NoSaveSettings\": 0, \"NoFileMenu\": 0, \"EditLevel\": 1}, "
       "\"protectionBefore\": \"half\", \"protectionAfter\": \"on\", \"saveSettingsBefore\": true, "
       "\"outcome\": \"written\"}");
  seed("record", "kept",
       "; kept\n[Wanted]\nSet=1798210800\nLocked=3,5\nNoRun=1\nNoClose=0\nNoSaveSettings=0\n"
       "NoFileMenu=0\nEditLevel=2\nWriteProtect=1\nSaveSettings=0\n[Unlocked]\nGroup4=1798214400\n");
  seed("record", "time", "2026-12-25T14:47:27+01:00");
  seed("record", "length", "1h30m");

  // Command lines: arguments separated by NUL bytes.
  seed("launcher", "notepad", std::string("NOTEPAD.EXE\0C:\\README.TXT", 26));
  seed("launcher", "uninstall", "-uninstall");
  seed("launcher", "dosbox", std::string("dosbox\0-conf\0lab conf.conf\0WINEPREFIX=/x", 39));
  return 0;
}
