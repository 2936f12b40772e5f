// The text screen's cursor rules, key upper-casing, drive mapping, DOS paths and the options.
#include <gtest/gtest.h>

#include <cstdlib>

#include "installer/drives.h"
#include "installer/options.h"
#include "installer/screen_buffer.h"
#include "installer/text_console.h"
#include "installer_test_support.h"

namespace installer_test {
namespace {

using installer::ScreenBuffer;

// The cursor is first moved to 40,12 and the attribute set before the call, so both the 1,1
// position and the 0x6F in the sampled cells must come from Clear itself.
TEST(ScreenBuffer, ClearFillsInTheCurrentAttributeAndHomesTheCursor) {
  ScreenBuffer screen;
  screen.GotoXY(40, 12);
  screen.Write("x");
  screen.SetAttribute(0x6F);
  screen.Clear();
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
  for (int row : {1, 12, 25}) {
    for (int column : {1, 41, 80}) {
      EXPECT_EQ(screen.At(column, row).character, ' ');
      EXPECT_EQ(screen.At(column, row).attribute, 0x6F);
    }
  }
}

TEST(ScreenBuffer, WritingWrapsAtColumn80AndScrollsAtTheBottomRow) {
  ScreenBuffer screen;
  screen.SetAttribute(0x6F);
  // Paints all 25 rows in 0x6F, so that the row a later scroll brings in can be told from the old
  // ones by its attribute.
  screen.Clear();
  screen.GotoXY(1, 1);
  screen.Write("top");
  screen.GotoXY(78, 24);
  screen.Write("abcd");  // c at 80,24 ... d wraps to 1,25
  EXPECT_EQ(screen.Text(78, 24, 3), "abc");
  EXPECT_EQ(screen.Text(1, 25, 1), "d");
  EXPECT_EQ(screen.CursorColumn(), 2);
  EXPECT_EQ(screen.CursorRow(), 25);

  screen.SetAttribute(0x0F);
  // The cursor is already on row 25 and there is no row 26, so the text moves instead: "abc" goes
  // from row 24 to 23, "d" from row 25 to 24, and the cursor returns to column 1 of the emptied
  // row.
  screen.LineEnd();  // at the bottom row: everything moves up one row
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.Text(78, 23, 3), "abc");
  EXPECT_EQ(screen.Text(1, 24, 1), "d");
  EXPECT_EQ(screen.RowText(1), std::string(80, ' '));  // "top" scrolled away
  EXPECT_EQ(screen.RowText(25), std::string(80, ' '));
  EXPECT_EQ(screen.At(1, 25).attribute, 0x0F);  // the new row in the current attribute
  // Scrolled cells keep the attribute they were written with; the 0x0F set since then applies to
  // the new row only.
  EXPECT_EQ(screen.At(1, 24).attribute, 0x6F);

  screen.GotoXY(1, 25);
  // The wrap happens with the 80th character and does not wait for an 81st, so the dots are
  // already on row 24 and row 25 is blank under the cursor.
  screen.Write(std::string(80, '.'));  // the last cell of the screen scrolls at once
  EXPECT_EQ(screen.RowText(24), std::string(80, '.'));
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(ScreenBuffer, LineEndInTextAndPositionsOffTheScreen) {
  ScreenBuffer screen;
  screen.GotoXY(20, 7);
  // The line end goes to column 1, not back to column 20 where "one" began, which leaves the
  // cursor at 4,8 after "two".
  screen.Write("one\ntwo");
  EXPECT_EQ(screen.Text(20, 7, 3), "one");
  EXPECT_EQ(screen.Text(1, 8, 3), "two");
  // Each pair has one coordinate just outside 1..80 or 1..25. The whole move is ignored: nothing
  // is clamped, and the valid 5 is not taken either, since the cursor stays at 4,8.
  for (auto [column, row] : {std::pair{0, 5}, {81, 5}, {5, 0}, {5, 26}}) {
    screen.GotoXY(column, row);
    EXPECT_EQ(screen.CursorColumn(), 4);
    EXPECT_EQ(screen.CursorRow(), 8);
  }
}

// The table holds the neighbours of the letter ranges: '[' follows 'Z', '`' comes before 'a' and
// '{' follows 'z'. Zero, control keys and codes above ASCII such as 0xE4 must also come back
// unchanged.
TEST(Keys, OnlyLettersAreUpperCased) {
  struct Case {
    int key, expected;
  } cases[] = {{'a', 'A'}, {'z', 'Z'}, {'c', 'C'}, {'Q', 'Q'}, {'1', '1'}, {'[', '['},
               {'{', '{'}, {'`', '`'}, {0, 0},     {13, 13},   {27, 27},   {0xE4, 0xE4}};
  for (const Case& c : cases) EXPECT_EQ(installer::UpperCaseKey(c.key), c.expected) << c.key;
}

class Drives : public ::testing::Test {
 protected:
  // Environment variables belong to the whole process, so they are removed here, even after a
  // failed assertion, to keep them from reaching later tests.
  void TearDown() override {
    ::unsetenv("KSTX_DRIVE_A");
    ::unsetenv("KSTX_DRIVE_D");
  }
  TempFolder temp_;
};

TEST_F(Drives, OptionsOverVariablesOverDefaults) {
  ::setenv("KSTX_DRIVE_A", "/from/variable", 1);
  ::setenv("KSTX_DRIVE_D", "/d/from/variable", 1);
  // A: is given by both an option and a variable, and the option wins; D: has only its variable.
  // E: is given twice and the later option counts. Drive letters may be in either case, in options
  // and in lookups.
  installer::DriveMap drives =
      installer::DriveMap::FromEnvironment("/dist", {"a:/from/option", "E:/e", "E:/e2"});
  EXPECT_EQ(drives.Folder('A').value_or(""), "/from/option");
  EXPECT_EQ(drives.Folder('b').value_or(""), "/dist");
  EXPECT_EQ(drives.Folder('D').value_or(""), "/d/from/variable");
  EXPECT_EQ(drives.Folder('E').value_or(""), "/e2");
  EXPECT_FALSE(drives.Folder('F').has_value());
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') {
    EXPECT_EQ(drives.Folder('C').value_or(""), home);
  }
}

TEST_F(Drives, PathsMatchNamesWithoutRegardToCase) {
  fs::create_directories(temp_.path() / "Windows" / "Desktop");
  WriteBytes(temp_.path() / "Windows" / "Desktop" / "kestrix.bat", "old");
  installer::DriveMap map;
  map.Map('C', temp_.path().string());
  installer::HostDisk disk(map);
  const std::string root = temp_.path().string();
  EXPECT_EQ(disk.HostPath("C:\\WINDOWS\\DESKTOP\\KESTrix.BAT").value_or(""),
            root + "/Windows/Desktop/kestrix.bat");
  // Only the last name may be missing: the folders take their spelling from the disk, and the new
  // name is kept as typed. A missing folder on the way, as in the next check, gives no path at
  // all.
  EXPECT_EQ(disk.HostPath("c:\\windows\\desktop\\NEW.TXT").value_or(""),
            root + "/Windows/Desktop/NEW.TXT");
  EXPECT_FALSE(disk.HostPath("C:\\WINDOWS\\START\\X.BAT").has_value());
  EXPECT_FALSE(disk.HostPath("D:\\KSTX").has_value());  // not mapped

  // An exact name wins over one that differs in case.
  WriteBytes(temp_.path() / "Windows" / "Desktop" / "KESTrix.BAT", "exact");
  // Both spellings now lie side by side, which needs a host file system that tells case apart.
  EXPECT_EQ(disk.HostPath("C:\\WINDOWS\\DESKTOP\\KESTrix.BAT").value_or(""),
            root + "/Windows/Desktop/KESTrix.BAT");
}

// "No more files" is the answer only when the drive's folder exists and lacks the name. A mapping
// to a missing folder (D:), one to a plain file (E:) and no mapping (F:) all give "path not
// found".
TEST_F(Drives, TheProbeTellsAMissingDriveFromAMissingEntry) {
  installer::DriveMap map;
  map.Map('C', temp_.path().string());
  map.Map('D', (temp_.path() / "no such folder").string());
  WriteBytes(temp_.path() / "plain file", "");
  map.Map('E', (temp_.path() / "plain file").string());
  installer::HostDisk disk(map);
  EXPECT_EQ(disk.FindEntry("C:\\KSTX"), installer::kDosNoMoreFiles);
  EXPECT_EQ(disk.FindEntry("D:\\KSTX"), installer::kDosPathNotFound);
  EXPECT_EQ(disk.FindEntry("E:\\KSTX"), installer::kDosPathNotFound);
  EXPECT_EQ(disk.FindEntry("F:\\KSTX"), installer::kDosPathNotFound);
  fs::create_directory(temp_.path() / "kstx");
  EXPECT_EQ(disk.FindEntry("C:\\KSTX"), installer::kDosFound);
  fs::remove(temp_.path() / "kstx");
  WriteBytes(temp_.path() / "Kstx", "an ordinary file of that name");
  // An ordinary file counts as found too, so this result alone does not prove that KSTX is a
  // folder.
  EXPECT_EQ(disk.FindEntry("C:\\KSTX"), installer::kDosFound);
}

// The dot file, the folder and the symbolic link are left out, the link even though its target is
// an ordinary file; a read-only file is still listed.
TEST_F(Drives, TheFileSearchFindsOrdinaryFilesOnly) {
  const fs::path a = temp_.path();
  WriteBytes(a / "Rules.dat", "r");
  WriteBytes(a / "READONLY.DAT", "ro");
  fs::permissions(a / "READONLY.DAT", fs::perms::owner_read | fs::perms::group_read);
  WriteBytes(a / ".hidden", "h");
  fs::create_directory(a / "SUBDIR");
  fs::create_symlink(a / "Rules.dat", a / "LINK.DAT");
  installer::DriveMap map;
  map.Map('A', a.string());
  installer::HostDisk disk(map);
  // Comparing vectors checks the order as well as the names.
  EXPECT_EQ(disk.FindFiles('A'), (std::vector<std::string>{"READONLY.DAT", "Rules.dat"}));
  // An unmapped drive gives an empty list, the same as a folder with no files.
  EXPECT_TRUE(disk.FindFiles('B').empty());
}

// The variable is unset first because an inherited value could turn no_wait on in the cases that
// expect it off.
TEST(Options, TheCommandLine) {
  ::unsetenv("KSTX_INSTALLER_NO_WAIT");
  struct Case {
    std::vector<const char*> args;
    bool ok, no_wait;
    std::vector<std::string> drives;
  } cases[] = {
      {{}, true, false, {}},
      {{"--no-wait"}, true, true, {}},
      {{"--drive=C:/tmp/c", "--drive=a:/x"}, true, false, {"C:/tmp/c", "a:/x"}},
      {{"--drive", "C:/tmp/c", "--no-wait"}, true, true, {"C:/tmp/c"}},
      {{"--drive"}, false, false, {}},
      {{"--drive=C"}, false, false, {}},
      {{"--drive=C:"}, false, false, {}},
      {{"--drive=1:/x"}, false, false, {}},
      {{"--speed"}, false, false, {}},
      {{"C:"}, false, false, {}},
  };
  for (const Case& c : cases) {
    // The program's name takes argv[0], so the case's own arguments start at index 1, as in a real
    // command line.
    std::vector<const char*> argv{"installer"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    installer::InstallerOptions options =
        installer::ParseOptions(static_cast<int>(argv.size()), argv.data());
    std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(options.error.empty(), c.ok) << label;
    // For a rejected command line only the presence of an error is checked, not the other fields.
    if (!c.ok) continue;
    EXPECT_EQ(options.no_wait, c.no_wait) << label;
    // Drive options are kept in the order given and as typed: "a:/x" stays in lower case here.
    EXPECT_EQ(options.drives, c.drives) << label;
  }
  ::setenv("KSTX_INSTALLER_NO_WAIT", "1", 1);
  const char* argv[] = {"installer"};
  // With no arguments the variable alone decides: "1" turns no_wait on, while "0" leaves it off
  // although the variable is set.
  EXPECT_TRUE(installer::ParseOptions(1, argv).no_wait);
  ::setenv("KSTX_INSTALLER_NO_WAIT", "0", 1);
  EXPECT_FALSE(installer::ParseOptions(1, argv).no_wait);
  ::unsetenv("KSTX_INSTALLER_NO_WAIT");
}

}  // namespace
}  // namespace installer_test
