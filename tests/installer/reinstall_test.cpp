// A re-install over a folder kstx has worked in, followed by kstx's next collection: after a
// contest, no results file is lost; during an interrupted collection, the journal is taken up.
// The installer runs on its scripted console; kstx runs whole, headless, on simulated units.
#include <gtest/gtest.h>

#include <string>

#include "installer/drives.h"
#include "installer/installer.h"
#include "installer_test_support.h"
#include "scripted_console.h"
#include "support/program_run.h"

namespace {

using installer_test::ReadBytes;
using installer_test::ScriptedConsole;
using installer_test::TempFolder;
using kstx_test::Quote;
using kstx_test::RunCommand;
using kstx_test::RunResult;
namespace fs = std::filesystem;

// Script lines for kstx's main menu, whose cursor comes back on the item last chosen.
class Menu {
 public:
  Menu& Choose(int item) {
    for (; at_ < item; ++at_) text_ += "key DOWN\n";
    for (; at_ > item; --at_) text_ += "key UP\n";
    return Key("ENTER");
  }
  Menu& Key(const std::string& key) {
    text_ += "key " + key + "\n";
    return *this;
  }
  Menu& Plug(int unit) {
    text_ += "plug u" + std::to_string(unit) + "\n";
    return *this;
  }
  Menu& Units(int from, int to) {  // each unit plugged in, Enter
    for (int i = from; i <= to; ++i) Plug(i).Key("ENTER");
    return *this;
  }
  Menu& Text(const std::string& file) {
    text_ += "text " + file + "\n";
    return *this;
  }
  std::string Quit() { return Choose(12).text_; }
  const std::string& Str() const { return text_; }

 private:
  std::string text_;
  int at_ = 1;
};

constexpr int kPilots = 5;

class Reinstall : public ::testing::Test {
 protected:
  Reinstall() {
    floppy_ = temp_.path() / "floppy";
    home_ = temp_.path() / "home";
    fs::create_directories(floppy_);
    fs::create_directories(home_);
    for (const auto& e : fs::directory_iterator(fs::path(kstx_test::SourceDir()) / "data")) {
      fs::copy_file(e.path(), floppy_ / e.path().filename());
    }
    drives_.Map('A', floppy_.string());
    drives_.Map('C', home_.string());
  }

  // kstx-installer from A: to C:, answering the questions with keys.
  int Install(const std::string& keys) {
    installer::HostDisk disk(drives_);
    ScriptedConsole console(keys);
    const int code = installer::RunInstaller(console, disk);
    EXPECT_EQ(console.KeysLeft(), 0u);
    return code;
  }

  fs::path Folder() const { return home_ / "KSTX"; }
  std::string Read(const std::string& name) const { return ReadBytes(Folder() / name); }

  RunResult Sim(const std::string& args) const {
    return RunCommand("cd " + Quote(Folder().string()) + " && " +
                      Quote(kstx_test::BuildDir() + "/kstx-sim") + " --sim-dir=units " + args);
  }
  RunResult Kstx(const std::string& script, const std::string& seed) const {
    return KstxIn(Folder(), script, seed);
  }
  static RunResult KstxIn(const fs::path& folder, const std::string& script,
                          const std::string& seed) {
    installer_test::WriteBytes(folder / "script.txt", script);
    fs::create_directories(folder / "shots");
    return RunCommand("cd " + Quote(folder.string()) + " && " +
                      Quote(kstx_test::BuildDir() + "/kstx") +
                      " --headless --script=script.txt --port=sim --sim-dir=units"
                      " --shots=shots --clock=2026-06-13T10:30 --seed=" +
                      seed);
  }

  // A fresh install, five units registered and a round flown; with rules, under those contest
  // rules instead of the distribution's.
  void InstallAndRegister(const std::string& rules = "") {
    ASSERT_EQ(Install("CAYx"), 0);
    if (!rules.empty()) installer_test::WriteBytes(Folder() / "Rules.dat", rules);
    fs::create_directories(Folder() / "units");
    for (int i = 1; i <= kPilots; ++i) {
      const std::string unit = "u" + std::to_string(i);
      ASSERT_EQ(Sim("new " + unit).exit_code, 0);
      // Named "Pilot i": the name's marker, its length and its characters.
      ASSERT_EQ(Sim("set " + unit + " 55 170 7 80 105 108 111 116 32 " + std::to_string(48 + i))
                    .exit_code,
                0);
    }
    RegisterAndFly("5");
  }

  // A new pilot list of the five units, and a round flown.
  void RegisterAndFly(const std::string& seed) {
    Menu reg;
    reg.Choose(1).Key("ESC").Key("ENTER").Units(1, kPilots).Key("ESC").Key("ESC");
    const RunResult r = Kstx(reg.Quit(), seed);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(Sim("fly --seed=" + seed).exit_code, 0);
  }

  static std::string Collection(int from = 1) {
    Menu m;
    m.Choose(3).Units(from, kPilots).Key("ESC").Key("ESC");
    return m.Quit();
  }

  TempFolder temp_;
  fs::path floppy_, home_;
  installer::DriveMap drives_;
};

TEST_F(Reinstall, AfterAContestTheNextReportTakesTheNextFreeNumber) {
  InstallAndRegister();
  RunResult r = Kstx(Collection(), "2");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string first = Read("ZOL0001.txt");
  ASSERT_NE(first, "(missing)");
  ASSERT_EQ(Read("TFile.num"), "1");

  // Overwritten: the counter is the distribution's 0 again.
  ASSERT_EQ(Install("CAYYx"), 0);
  ASSERT_EQ(Read("TFile.num"), ReadBytes(floppy_ / "TFile.num"));

  // The distribution's contest file too: a new list for the next contest.
  RegisterAndFly("6");
  r = Kstx(Collection(), "3");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Read("ZOL0001.txt"), first) << "the first contest's report was written over";
  EXPECT_NE(Read("ZOL0002.txt").find("Combat Session file ZOL0002.txt"), std::string::npos);
  EXPECT_EQ(Read("TFile.num"), "2");
}

// The install leaves the contest file, the counter and the rules alone: the units reset after it
// get the contest's rules, as those reset before it did.
TEST_F(Reinstall, DuringAnInterruptedCollectionTheJournalIsTakenUp) {
  std::string rules = ReadBytes(floppy_ / "Rules.dat");
  ASSERT_EQ(rules.size(), 11u);
  rules[0] = static_cast<char>(rules[0] + 10);  // a longer burst than the distribution's
  InstallAndRegister(rules);
  const std::string before = Read("Active.zol");
  // The same collection, uninterrupted, in a copy of the folder.
  const fs::path copy = temp_.path() / "copy";
  fs::copy(Folder(), copy, fs::copy_options::recursive);
  RunResult r = KstxIn(copy, Collection(), "2");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Two pilots collected; the script ends there, as if the power went.
  Menu two;
  two.Choose(3).Units(1, 2);
  r = Kstx(two.Str(), "2");
  ASSERT_EQ(r.exit_code, 125) << r.err;
  const std::string journal = Read("Active.jnl");
  ASSERT_NE(journal, "(missing)");

  ASSERT_EQ(Install("CAYYx"), 0);
  EXPECT_EQ(Read("Active.zol"), before) << "the contest file the journal began from";
  EXPECT_EQ(Read("Active.jnl"), journal);
  EXPECT_EQ(Read("Rules.dat"), rules);

  Menu rest;
  rest.Choose(3).Text("band.txt").Key("ENTER").Units(3, kPilots).Key("ESC").Key("ESC");
  r = Kstx(rest.Quit(), "2");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadBytes(Folder() / "shots" / "band.txt").find("THE LAST COLLECTION WAS INTERRUPTED"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Folder() / "Active.jnl"));
  for (const char* name : {"Active.zol", "TFile.num", "ZOL0001.txt", "Rules.dat"}) {
    EXPECT_EQ(Read(name), ReadBytes(copy / name)) << name;
  }
  for (int i = 1; i <= kPilots; ++i) {
    const std::string unit = "units/u" + std::to_string(i) + ".unit";
    EXPECT_EQ(Read(unit), ReadBytes(copy / unit)) << unit;
  }
}

}  // namespace
