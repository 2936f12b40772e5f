// The printer-port selection screen on the headless back end.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "link/screen_harness.h"
#include "screen/frame.h"
#include "shell/port_screen.h"

namespace {

// Drives the printer-port selection screen with scripted keys and checks what a choice leaves in
// Port.num, the link's bus state and the sounds. Each test writes Port.num first, in the scratch
// folder the harness made current, then runs the screen to its end. Entering the screen loads the
// saved number; the port addresses and the file change only on ENTER. Files are read and written
// in binary, so the CR LF endings are compared too.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PortScreen : public link_test::ScreenHarness {
 protected:
  void PortNum(const std::string& text) { std::ofstream("Port.num", std::ios::binary) << text; }
  void Run(const std::string& script) {
    Start(script);
    try {
      // The harness makes the back end throw when the keys run out, so a screen that would wait
      // forever fails the test instead of hanging it.
      shell::SelectPrinterPort(Link());
    } catch (const backends::ScriptExhausted&) {
      ADD_FAILURE() << "the screen still waited for a key";
    }
    // Catches the opposite case: a screen that returned before using the whole script.
    EXPECT_TRUE(backend_->ScriptFinished());
  }
  bool Acknowledged() const {
    for (const auto& s : backend_->Sounds()) {
      if (s.hz == 2000) return true;
    }
    return false;
  }
  // The selector highlights its current entry in white on blue; the others are black.
  static int HighlightedEntry() {
    // Returns the entry's number, 1 to 3, which is also its LPT number, or 0 when no entry is
    // drawn in white.
    for (int i = 1; i <= 3; ++i) {
      const surface::DrawnText* t = FindText(screen::MenuItems[static_cast<size_t>(i)]);
      if (t != nullptr && t->colour == 15) return i;
    }
    return 0;
  }
};

TEST_F(PortScreen, ConfirmingPortThreeSavesItAndTheNextTransferUsesIt) {
  PortNum("1\r\n");
  Run("shot port_screen.png\nkey DOWN\nkey DOWN\nkey ENTER\n");
  EXPECT_EQ(ReadBytes("Port.num"), "3\r\n");
  EXPECT_EQ(Link().BusState().LptNumber, 3);
  EXPECT_EQ(Link().BusState().DataPort, 0x3BC);
  EXPECT_EQ(Link().BusState().StatusPort, 0x3BD);
  EXPECT_TRUE(Acknowledged());
  EXPECT_NE(FindText("SELECT PRINTER PORT TO USE AS INTERFACE BETWEEN PC & KESTRIX UNITS"),
            nullptr);
  for (const char* entry :
       {"Printer port (LPT1)     (address $0378)", "Printer port (LPT2)     (address $0278)",
        "Printer port (LPT3)     (address $03BC)"}) {
    EXPECT_NE(FindText(entry), nullptr) << entry;
  }
  // The screen itself touches no port; the next unit transfer goes to LPT3's registers.
  EXPECT_TRUE(tee_->Log().empty());
  Link().ReadMemoryByte(38);
  // Without this, an empty log would let the loop below pass unchecked.
  ASSERT_FALSE(tee_->Log().empty());
  for (const auto& a : tee_->Log()) EXPECT_EQ(a.address, a.write ? 0x3BC : 0x3BD);
}

TEST_F(PortScreen, TheHighlightStartsOnTheSavedPort) {
  PortNum("  2\r\n");
  // Differs from the file, so the 2 expected below can only have been read from it.
  Link().SetPortNumber(1);  // the port in use so far
  Run("text port_screen.txt\nkey ESC\n");
  EXPECT_EQ(HighlightedEntry(), 2);
  EXPECT_EQ(Link().BusState().LptNumber, 2);  // read from the file on entry
  EXPECT_EQ(Link().BusState().DataPort,
            0x378);  // the addresses wait for a confirmed choice
}

TEST_F(PortScreen, EscChangesNothing) {
  PortNum("2\r\n");
  struct stat before {};
  ASSERT_EQ(stat("Port.num", &before), 0);
  // The highlight moves first, so ESC has a changed choice to discard.
  Run("key UP\nkey ESC\n");
  struct stat after {};
  ASSERT_EQ(stat("Port.num", &after), 0);
  EXPECT_EQ(ReadBytes("Port.num"), "2\r\n");
  // A replaced file would get another inode, one rewritten in place a new time.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not even rewritten
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(Link().BusState().DataPort, 0x378);
  EXPECT_EQ(Link().BusState().StatusPort, 0x379);
  EXPECT_FALSE(Acknowledged());
}

TEST_F(PortScreen, ConfirmingThePortInUseStillAcknowledgesAndRewrites) {
  PortNum("1 and a comment\r\nmore\r\n");
  Run("key ENTER\n");
  EXPECT_TRUE(Acknowledged());
  EXPECT_EQ(ReadBytes("Port.num"), "1\r\n");
  EXPECT_EQ(Link().BusState().DataPort, 0x378);
}

TEST_F(PortScreen, ASavedNumberThatNamesNoPortStartsOnLptOne) {
  PortNum("7\r\n");
  Run("text port_screen_bad.txt\nkey ENTER\n");
  EXPECT_EQ(ReadBytes("Port.num"), "1\r\n");
  EXPECT_EQ(Link().BusState().LptNumber, 1);
  EXPECT_EQ(Link().BusState().DataPort, 0x378);
}

}  // namespace
