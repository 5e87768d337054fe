// unlock --for and the state a change made with the password keeps for a
// running watch (PMWARDEN.BAK/WANTED.TXT): what each command leaves there,
// the lengths --for takes, and what status tells of it.
#include <ctime>

#include "companion/companion_fixture.h"
#include "companion/duration.h"
#include "editor/kept_state.h"

namespace pmw {
namespace {

// A length is hours, minutes and seconds, each unit at most once and in that order, and the parts
// are added up: 1h1m1s is 3600 + 60 + 1 = 3661. A bare number, a sign, a fraction, a space, a zero
// total or more than 744h gives no value.
TEST(DurationTest, TakesHoursMinutesAndSecondsInOrder) {
  const struct {
    const char* text;
    // Empty where the text must be refused.
    std::optional<int64_t> seconds;
  } cases[] = {
      {"45m", 2700},  {"2h", 7200},       {"1h30m", 5400},  {"90s", 90},        {"1h1m1s", 3661},
      {"744h", 2678400},                  // 31 days, the longest
      {"745h", std::nullopt},             {"0s", std::nullopt}, {"", std::nullopt},
      {"30", std::nullopt},               {"m", std::nullopt},  {"30m1h", std::nullopt},
      {"1m1m", std::nullopt},             {"-5m", std::nullopt}, {"1.5h", std::nullopt},
      {"5 m", std::nullopt},              {"99999999s", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
  EXPECT_EQ(DurationText(1), "1 second");
  EXPECT_EQ(DurationText(90), "1 minute 30 seconds");
  EXPECT_EQ(DurationText(12 * 60), "12 minutes");
  // A short length keeps its seconds, as 90 does above, but 661 seconds is told in minutes and
  // rounds up, so the text does not promise less time than is left.
  EXPECT_EQ(DurationText(11 * 60 + 1), "12 minutes");  // whole minutes, rounded up
  EXPECT_EQ(DurationText(7200), "2 hours");
  EXPECT_EQ(DurationText(5400), "1 hour 30 minutes");
}

TEST(KeptStateTextTest, ReadsBackWhatItWritesAndRefusesAnyOtherFile) {
  KeptState state;
  state.setAt = 1798200000;
  state.locked = {3, 7};
  // The order is that of the lines expected below: NoRun, NoClose, NoSaveSettings, NoFileMenu,
  // EditLevel. The 2 at the end is therefore written as EditLevel=2.
  state.restrictions = {1, 0, 0, 1, 2};
  state.writeProtect = true;
  state.saveSettings = false;
  state.unlocks = {{3, 1798203600}, {7, 1798200090}};
  KeptState back;
  std::string err;
  ASSERT_TRUE(ParseKeptState(KeptStateText(state), &back, &err)) << err;
  EXPECT_EQ(back, state);
  // The comparison starts at [Wanted], so whatever text comes before that section is left out of
  // it. Unlock times are written as one GroupN line for each group.
  EXPECT_EQ(KeptStateText(state).substr(KeptStateText(state).find("[Wanted]")),
            "[Wanted]\nSet=1798200000\nLocked=3,7\nNoRun=1\nNoClose=0\nNoSaveSettings=0\n"
            "NoFileMenu=1\nEditLevel=2\nWriteProtect=1\nSaveSettings=0\n[Unlocked]\n"
            "Group3=1798203600\nGroup7=1798200090\n");

  const struct {
    const char* text;
    const char* why;
  } refused[] = {
      {"", "it holds no [Wanted] Set= line"},
      {"[Settings]\nSaveSettings=1\n", "line 1 is not one PMWarden writes there"},
      {"[Wanted]\nSet=1\nNoRun=2\n", "line 3 is not one PMWarden writes there"},
      {"[Wanted]\nSet=1\nLocked=3,x\n", "line 3 is not one PMWarden writes there"},
      {"[Wanted]\nSet=-1\n", "line 2 is not one PMWarden writes there"},
      {"[Wanted]\nSet=1\n[Unlocked]\nGames=5\n", "line 4 is not one PMWarden writes there"},
      {"Set=1\n", "line 1 is not one PMWarden writes there"},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(ParseKeptState(r.text, &back, &err)) << r.text;
    EXPECT_EQ(err, r.why) << r.text;
  }
}

class UnlockForTest : public CompanionTest {
 protected:
  // Checks the seal with the key of a default Password, so it suits tests that set none; the test
  // that sets one calls ReadKeptState itself. A failed read is reported here, but callers must
  // still check that a state came back before using it.
  std::optional<KeptState> kept() {
    std::optional<KeptState> state;
    std::string why;
    const std::string key = Password().sealKey();  // no password is set
    EXPECT_TRUE(ReadKeptState(fs, windowsDir, &state, &why, &key)) << why;
    return state;
  }
};

// Each change made with the password keeps the state it set, apply too,
// in place of the one kept before.
TEST_F(UnlockForTest, ChangesWithThePasswordKeepTheirState) {
  // Read before the command runs, so the time the command stores cannot be earlier.
  const int64_t start = std::time(nullptr);
  ASSERT_EQ(run({"restrict", "NoRun=1"}), kCtlDone) << err.str();
  std::optional<KeptState> state = kept();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->locked, (std::set<long>{3}));  // Games, as the demo has it
  EXPECT_EQ(state->restrictions[0], 1);
  EXPECT_GE(state->setAt, start);
  EXPECT_TRUE(state->unlocks.empty());

  // Asked for what is already so, the state is kept all the same.
  std::filesystem::remove(root.file("WINDOWS/PMWARDEN.BAK/WANTED.TXT"));
  // The file was removed just before, so a state found afterwards was written by this command and
  // is not left over from restrict.
  ASSERT_EQ(run({"lock", "Games"}), kCtlDone) << err.str();
  EXPECT_EQ(out.str(), "PROGMAN.INI is already so; nothing written.\n");
  ASSERT_TRUE(kept());

  // Turns NoRun back off and NoClose on, so both values differ from the state kept so far and show
  // that apply replaced it.
  root.write("lab.ini", "[Locked]\nGames\n[Restrictions]\nNoRun=0\nNoClose=1\n");
  ASSERT_EQ(run({"apply", root.file("lab.ini")}), kCtlDone) << err.str();
  state = kept();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->restrictions[0], 0);
  EXPECT_EQ(state->restrictions[1], 1);
  // diff, apply --check and status write nothing there.
  std::filesystem::remove(root.file("WINDOWS/PMWARDEN.BAK/WANTED.TXT"));
  // The diff asks for a real change, locking Main, and still must leave no file. The commands'
  // exit codes are not looked at here.
  for (const std::vector<std::string>& reading :
       {std::vector<std::string>{"diff", "lock", "Main"}, {"apply", "--check", root.file("lab.ini")},
        {"status"}, {"status", "--json"}}) {
    run(reading);
    EXPECT_FALSE(std::filesystem::exists(root.file("WINDOWS/PMWARDEN.BAK/WANTED.TXT"))) << reading[0];
  }
}

TEST_F(UnlockForTest, UnlockForKeepsTheTimeAndStatusTellsIt) {
  const int64_t start = std::time(nullptr);
  // "games" and "Group3" name the same group, by title in another case and by its key, so one
  // unlock is expected from the two.
  ASSERT_EQ(run({"unlock", "--for", "90s", "games", "Group3"}), kCtlDone) << err.str();
  // The leading line break matters: a locked line ends in the same text after its ;[PMWarden]
  // mark, and without the break it would match too.
  EXPECT_NE(ini().find("\r\nGroup3=C:\\WINDOWS\\GAMES.GRP\r\n"), std::string::npos) << ini();
  EXPECT_NE(out.str().find("Unlocked \"Games\"; restart Windows for Program Manager to take it.\n\"Games\" is unlocked until "), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(" (1 minute 30 seconds); pmwarden-ctl watch locks it again then.\n"),
            std::string::npos)
      << out.str();
  // The second search starts one character past the first hit, so finding nothing means the
  // sentence appears once.
  EXPECT_EQ(out.str().find("\"Games\" is unlocked", out.str().find("\"Games\" is unlocked") + 1),
            std::string::npos)
      << "named twice, told once: " << out.str();
  // First and last hit at the same place means a single hit; the search above has already shown
  // there is one.
  EXPECT_EQ(out.str().find("\"Games\"; "), out.str().rfind("\"Games\"; ")) << "unlocked once: " << out.str();
  // Without a watch the unlock is still made, and the warning goes to the error stream.
  EXPECT_NE(err.str().find("no pmwarden-ctl watch runs on this installation"), std::string::npos) << err.str();
  std::optional<KeptState> state = kept();
  ASSERT_TRUE(state);
  ASSERT_EQ(state->unlocks.size(), 1u);
  EXPECT_EQ(state->unlocks[0].group, 3);
  // The end time is bounded by clock readings from before and after the run, so a slow run does
  // not fail. If start is 1000 and the check comes at 1002, 1090 to 1092 is accepted.
  EXPECT_GE(state->unlocks[0].until, start + 90);
  EXPECT_LE(state->unlocks[0].until, std::time(nullptr) + 90);
  // The state it keeps has Games locked: once its time is up, that is wanted.
  EXPECT_EQ(state->locked, (std::set<long>{3}));

  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  // Stops after the minutes because the seconds count down while the test runs; it holds while
  // more than 60 seconds are left.
  EXPECT_NE(out.str().find("Save Settings on Exit: off\nUnlocked for a while:\n  Games  "
                           "(Group3=C:\\WINDOWS\\GAMES.GRP)  1 minute "),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("No pmwarden-ctl watch runs on this installation: nothing locks them again "
                           "until one runs.\n"),
            std::string::npos)
      << out.str();
  ASSERT_EQ(run({"status", "--json"}), kCtlDone) << err.str();
  // The end time must equal the kept one exactly, while the number after secondsLeft is left open
  // because it depends on the clock.
  EXPECT_NE(out.str().find("\"temporaryUnlocks\": [{\"title\": \"Games\", \"entry\": "
                           "\"Group3=C:\\\\WINDOWS\\\\GAMES.GRP\", \"until\": " +
                           std::to_string(state->unlocks[0].until) + ", \"secondsLeft\": "),
            std::string::npos)
      << out.str();

  // Another change with the password keeps the unlock that still waits;
  // locking the group ends it.
  ASSERT_EQ(run({"restrict", "NoClose=1"}), kCtlDone) << err.str();
  ASSERT_EQ(kept()->unlocks.size(), 1u);
  ASSERT_EQ(run({"lock", "Games"}), kCtlDone) << err.str();
  EXPECT_TRUE(kept()->unlocks.empty());

  // A time that ran out with no watch to lock again is told as such.
  KeptState due = *kept();
  // Puts the end a minute before the test began, which saves waiting for a real unlock to run out.
  due.unlocks = {{3, start - 60}};
  std::string why;
  // Sealed with the same key the commands use while no password is set; otherwise status would
  // refuse the state instead of telling that its time ran out.
  ASSERT_TRUE(WriteKeptState(fs, windowsDir, due, Password().sealKey(), &why)) << why;
  ASSERT_EQ(run({"status"}), kCtlDone) << err.str();
  EXPECT_NE(out.str().find("its time ran out at "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("(a watch locks those whose time ran out as it starts)"), std::string::npos)
      << out.str();
}

// Whoever may write the folder (Windows' File Manager too) may write the
// file; only a holder of the password can seal it, and only a seal of the
// password in force is taken.
TEST_F(UnlockForTest, AStateNotSealedWithThePasswordInForceIsRefused) {
  setPassword("KEEPER");
  // Typed in lower case, it is accepted for the password set in capitals.
  typed = {"keeper"};
  ASSERT_EQ(run({"unlock", "--for", "1h", "Games"}), kCtlDone) << err.str();
  const std::string sealed = root.read("WINDOWS/PMWARDEN.BAK/WANTED.TXT");
  ASSERT_NE(sealed.find("\nSeal="), std::string::npos) << sealed;
  std::optional<KeptState> state;
  std::string why;
  EXPECT_TRUE(ReadKeptState(fs, windowsDir, &state, &why)) << why;  // unchecked, it reads
  ASSERT_TRUE(state);
  EXPECT_EQ(state->unlocks.size(), 1u);

  // Keeps the line break before Seal=, so the cases below can append a line directly.
  const std::string body = sealed.substr(0, sealed.find("Seal="));
  // The second seal is computed properly over this text but with another key. The third is the
  // genuine seal, but the text has gained a well-formed unlock line, so it no longer matches.
  const struct {
    const char* name;
    std::string text;
  } forged[] = {
      {"no seal", body},
      {"a seal of no password", body + "Seal=" + SealOf(Password().sealKey(), body) + "\n"},
      {"a seal of another text", body + "Group5=1\n" + sealed.substr(sealed.find("Seal="))},
  };
  for (const auto& f : forged) {
    root.write("WINDOWS/PMWARDEN.BAK/WANTED.TXT", f.text);
    // A refused state does not make status fail: it finishes, reports the trouble on the error
    // stream and lists no unlocks.
    ASSERT_EQ(run({"status"}), kCtlDone) << f.name;
    EXPECT_EQ(out.str().find("Unlocked for a while"), std::string::npos) << f.name << ": " << out.str();
    EXPECT_NE(err.str().find("the state kept for pmwarden-ctl watch cannot be read: "), std::string::npos)
        << f.name << ": " << err.str();
  }
  // With the genuine text back the unlock is listed again, so the refusals came from the altered
  // texts.
  root.write("WINDOWS/PMWARDEN.BAK/WANTED.TXT", sealed);
  ASSERT_EQ(run({"status"}), kCtlDone);
  EXPECT_NE(out.str().find("Unlocked for a while"), std::string::npos) << out.str();
}

TEST_F(UnlockForTest, ForIsALengthOfTimeForUnlockAlone) {
  // In turn: a number without a unit, a unit that is not known, no length at all, and two commands
  // that do not take --for even with a valid length.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"unlock", "--for", "10", "Games"},
        {"unlock", "--for", "32d", "Games"},
        {"unlock", "Games", "--for"},
        {"lock", "--for", "5m", "Games"},
        {"diff", "unlock", "--for", "5m", "Games"}}) {
    EXPECT_EQ(run(args), kCtlUsage) << args[1];
  }
  // Arguments are refused before any state is kept, so none of these runs leaves the file.
  EXPECT_FALSE(std::filesystem::exists(root.file("WINDOWS/PMWARDEN.BAK/WANTED.TXT")));
}

}  // namespace
}  // namespace pmw
