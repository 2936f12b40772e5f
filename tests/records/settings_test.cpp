// The settings files: the 11-byte rules record in "Rules.dat" and "DefRules.dat", and the port
// number in "Port.num" with the port addresses it selects.
#include "records/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "link/unit_link.h"
#include "support/scratch_dir.h"

namespace {

// The rules under test live in one global record, so it is blanked before and after each test to
// keep values from leaking into the next one.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { records::CurrentRules = records::RulesRecord{}; }
  void TearDown() override { records::CurrentRules = records::RulesRecord{}; }
  // A unit link with no port chosen yet, as at the program's start.
  void FreshLink() { link_ = std::make_unique<unit_link::UnitLink>(nullptr); }
  // Null until FreshLink is called, so a test that selects a port has to call that first.
  std::unique_ptr<unit_link::UnitLink> link_;
  static void Put(const std::string& name, const std::string& bytes) {
    WriteFileBytes(name, bytes);
  }
  static std::string Get(const std::string& name) { return ReadFileBytes(name); }
  ScratchDir dir_;
};

// The values make encoding mistakes visible: -25 must become E7 FF, which shows both the sign and
// the byte order, and 200 and 250 lie above the range of a signed byte. As a word, 200 is C8 00,
// and that zero byte is why the expected string is built with an explicit length of 11.
records::RulesRecord SampleRules() {
  records::RulesRecord r;
  r.BurstLength = 50;
  r.AmmunitionSupply = 200;
  r.FirstServoPosition = -25;
  r.SecondServoPosition = 50;
  r.ServoWags = 3;
  r.FirstHoldTime = 25;
  r.SecondHoldTime = 250;
  r.NormalControlTime = 1;
  return r;
}

// Field by field, low byte first; the ammunition is stored positive (only the unit negates it).
const std::string kSampleBytes("\x32\xC8\x00\xE7\xFF\x32\x00\x03\x19\xFA\x01", 11);

TEST_F(Settings, RulesAreElevenBytesFieldByFieldLowByteFirst) {
  records::CurrentRules = SampleRules();
  records::SaveRules();
  EXPECT_EQ(Get("Rules.dat"), kSampleBytes);
  // Blanking the record first means the values checked below can only have come from the file.
  records::CurrentRules = records::RulesRecord{};
  records::LoadRules();
  const auto back = records::EncodeRules(records::CurrentRules);
  EXPECT_EQ(std::string(back.begin(), back.end()), kSampleBytes);
  EXPECT_EQ(records::CurrentRules.FirstServoPosition, -25);
  EXPECT_EQ(records::CurrentRules.AmmunitionSupply, 200);
}

TEST_F(Settings, OnlyTheFirstRulesRecordCountsAndASaveLeavesOne) {
  // The file holds 22 bytes, a valid record followed by eleven bytes of 7. Loading takes the first
  // record, and saving has to cut the file back to 11 bytes rather than overwrite its start.
  Put("Rules.dat", kSampleBytes + std::string(11, '\x07'));
  records::LoadRules();
  EXPECT_EQ(records::CurrentRules.SecondHoldTime, 250);
  records::SaveRules();
  EXPECT_EQ(Get("Rules.dat"), kSampleBytes);
}

TEST_F(Settings, DefaultRulesComeFromTheirOwnFileAndAreNeverWritten) {
  Put("Rules.dat", std::string(11, '\x01'));
  Put("DefRules.dat", kSampleBytes);
  // The defaults load into the same global record as the ordinary rules, so the save that follows
  // replaces the ones in Rules.dat with them.
  records::LoadDefaultRules();
  EXPECT_EQ(records::CurrentRules.AmmunitionSupply, 200);
  records::SaveRules();
  EXPECT_EQ(Get("DefRules.dat"), kSampleBytes);
  EXPECT_EQ(Get("Rules.dat"), kSampleBytes);
}

// The exit checks run each load in a child process, so ending the program does not end the test.
// Ten bytes of eleven or an empty file give error 100, a missing file gives error 2. The space
// after the 2 in the pattern keeps longer numbers that begin with 2 from matching.
TEST_F(Settings, ShortOrMissingRulesFilesEndTheProgram) {
  Put("Rules.dat", kSampleBytes.substr(0, 10));
  EXPECT_EXIT(records::LoadRules(), ::testing::ExitedWithCode(100), "Runtime error 100.*Rules.dat");
  Put("DefRules.dat", "");
  EXPECT_EXIT(records::LoadDefaultRules(), ::testing::ExitedWithCode(100),
              "Runtime error 100.*DefRules.dat");
  std::remove("Rules.dat");
  EXPECT_EXIT(records::LoadRules(), ::testing::ExitedWithCode(2), "Runtime error 2 .*Rules.dat");
}

TEST_F(Settings, PortNumberSelectsTheAddressesOfItsPort) {
  // Blanks, tabs and empty lines before the number are skipped, and what follows it on the line is
  // ignored. In each case the status address is the data address plus one.
  const struct {
    const char* file;
    int16_t lpt;
    uint16_t data, status;
  } cases[] = {{"1\r\n", 1, 0x378, 0x379},
               {"2\r\n", 2, 0x278, 0x279},
               {"   3\r\n", 3, 0x3BC, 0x3BD},
               {"\r\n\t2 and the rest of the line", 2, 0x278, 0x279}};
  for (const auto& c : cases) {
    // A new link for each case, so that addresses left by the previous one cannot make this one
    // pass.
    FreshLink();
    Put("Port.num", c.file);
    (*link_).SelectPort(records::LoadPortNumber());
    EXPECT_EQ((*link_).BusState().LptNumber, c.lpt) << c.file;
    EXPECT_EQ((*link_).BusState().DataPort, c.data) << c.file;
    EXPECT_EQ((*link_).BusState().StatusPort, c.status) << c.file;
  }
}

TEST_F(Settings, APortNumberThatNamesNoPortLeavesTheAddressesAsTheyWere) {
  for (const char* file : {"", "0\r\n", "7\r\n", "-1\r\n"}) {
    FreshLink();
    Put("Port.num", file);
    (*link_).SelectPort(records::LoadPortNumber());
    // The number is recorded even when it names no port. An empty file counts as 0, which is also
    // what atoi gives for an empty string.
    EXPECT_EQ((*link_).BusState().LptNumber, std::atoi(file)) << '"' << file << '"';
    EXPECT_EQ((*link_).BusState().DataPort, 0) << '"' << file << '"';
    EXPECT_EQ((*link_).BusState().StatusPort, 0) << '"' << file << '"';
  }
  // A port in use stays in use.
  FreshLink();
  Put("Port.num", "2\r\n");
  (*link_).SelectPort(records::LoadPortNumber());
  // Selecting 4 after 2 changes the number only: the link then reports port 4 while still holding
  // the addresses of port 2.
  Put("Port.num", "4\r\n");
  (*link_).SelectPort(records::LoadPortNumber());
  EXPECT_EQ((*link_).BusState().LptNumber, 4);
  EXPECT_EQ((*link_).BusState().DataPort, 0x278);
  EXPECT_EQ((*link_).BusState().StatusPort, 0x279);
}

TEST_F(Settings, PortNumberErrors) {
  // Text that is not a number ends the program with error 106, unlike an empty file, which reads
  // as 0.
  Put("Port.num", "LPT1\r\n");
  EXPECT_EXIT(records::LoadPortNumber(), ::testing::ExitedWithCode(106),
              "Runtime error 106.*Port.num");
  std::remove("Port.num");
  EXPECT_EXIT(records::LoadPortNumber(), ::testing::ExitedWithCode(2),
              "Runtime error 2 .*Port.num");
}

TEST_F(Settings, SavedPortNumberIsTheDigitAndALineEnd) {
  // The old content is longer than what is saved, so any of it left behind would show in the
  // comparison.
  Put("Port.num", "  3   \r\n\r\nmore\r\n");
  for (int16_t lpt : {1, 2, 3}) {
    records::SavePortNumber(lpt);
    EXPECT_EQ(Get("Port.num"), std::to_string(lpt) + "\r\n");
  }
}

}  // namespace
