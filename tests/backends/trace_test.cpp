// The bus trace: a VCD file that standard readers accept and whose decoded lines show the
// transactions that were run.
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "backends/trace_port.h"
#include "link/bus.h"
#include "link/fake_adapter.h"
#include "link/link_support.h"
#include "link/unit.h"

using link_test::BusEvent;

namespace {

// One level change of one wire, stamped with the latest "#" time before it, in microseconds by the
// header's timescale.
struct Change {
  uint64_t time;
  char wire;  // 'C' SCL, 'D' SDA, 'E' EN
  bool level;
};

// A parsed trace. The changes keep file order, and an empty problems string means that ParseVcd
// found nothing to object to.
struct Vcd {
  std::string header;
  std::vector<Change> changes;
  uint64_t end_time = 0;
  // Messages are appended one after another, so a failed comparison with "" prints them all.
  std::string problems;  // anything a strict reader would trip over
};

// Splits the text at the end of the definitions, takes the wire names from the header and then
// reads the body line by line. Only a missing end of definitions stops it early; other faults are
// noted and reading goes on. It is stricter than the format, as it refuses blank lines and
// keywords in the body.
Vcd ParseVcd(const std::string& text) {
  Vcd vcd;
  const size_t end_defs = text.find("$enddefinitions $end\n");
  if (end_defs == std::string::npos) {
    vcd.problems += "no $enddefinitions; ";
    return vcd;
  }
  vcd.header = text.substr(0, end_defs);
  std::map<std::string, char> ids;
  std::istringstream h(vcd.header);
  std::string line;
  while (std::getline(h, line)) {
    std::istringstream words(line);
    std::string kw, type, width, id, name;
    words >> kw;
    // A line such as "$var wire 1 ! SCL $end" maps the id "!" to 'C'. A name other than the three
    // known ones becomes '?', which DecodeVcd ignores but the counts of wires at time 0 would
    // notice.
    if (kw == "$var" && (words >> type >> width >> id >> name)) {
      ids[id] = name == "SCL" ? 'C' : name == "SDA" ? 'D' : name == "EN" ? 'E' : '?';
    }
  }
  // 21 is the length of the "$enddefinitions $end" line with its line end, so the body starts at
  // the first line after it.
  std::istringstream body(text.substr(end_defs + 21));
  bool have_time = false;
  uint64_t now = 0;
  while (std::getline(body, line)) {
    if (line.empty()) {
      vcd.problems += "empty line; ";
    } else if (line[0] == '#') {
      const uint64_t t = std::stoull(line.substr(1));
      // An equal time is a fault as well, so changes at the same moment must share one "#" line.
      // have_time lets the first time be 0.
      if (have_time && t <= now) vcd.problems += "time not increasing at " + line + "; ";
      now = t;
      have_time = true;
    } else if (line[0] == '$') {
      vcd.problems += "keyword after the definitions: " + line + "; ";
    } else if (line[0] == '0' || line[0] == '1') {
      if (!have_time) vcd.problems += "value before any time; ";
      // What follows the level digit is the wire's id, so "1!" sets wire "!" high.
      const auto id = ids.find(line.substr(1));
      if (id == ids.end()) {
        vcd.problems += "unknown wire " + line + "; ";
      } else {
        vcd.changes.push_back({now, id->second, line[0] == '1'});
      }
    } else {
      vcd.problems += "not a 0 or 1 value: " + line + "; ";
    }
  }
  // The last "#" line counts even when no change follows it, so the end can lie after the last
  // change.
  vcd.end_time = now;
  // getline gives the same last line with or without its line end, so this has to look at the text
  // itself.
  if (text.empty() || text.back() != '\n') vcd.problems += "no final line end; ";
  return vcd;
}

// Replays the SCL and SDA changes into a LineDecoder and returns the bus events it saw; EN plays
// no part. Both lines count as low until the trace gives their levels.
std::vector<BusEvent> DecodeVcd(const Vcd& vcd) {
  link_test::LineDecoder d;
  bool scl = false, sda = false;
  size_t i = 0;
  while (i < vcd.changes.size()) {
    const uint64_t t = vcd.changes[i].time;
    // All changes of one time are applied before the single sample. Sampling between them would
    // show a state the bus never had, and SDA moving while SCL still seemed high would read as a
    // start or a stop.
    for (; i < vcd.changes.size() && vcd.changes[i].time == t; ++i) {
      if (vcd.changes[i].wire == 'C') scl = vcd.changes[i].level;
      if (vcd.changes[i].wire == 'D') sda = vcd.changes[i].level;
    }
    d.Sample(scl, sda);
  }
  return d.Events();
}

class Trace : public ::testing::Test {
 protected:
  void SetUp() override {
    units_.NewUnit("T");
    units_.Plug("T");
    file_ = units_.Dir() + "/bus.vcd";
    std::string error;
    auto port = MakeTracePort(std::make_unique<sim::SimPort>(units_.Dir()), file_, &error);
    ASSERT_TRUE(port) << error;
    EXPECT_EQ(port->Name(), "sim");
    link_ = std::make_unique<unit_link::UnitLink>(std::move(port));
  }
  unit_link::UnitLink& Link() { return *link_; }
  Vcd Finish() {
    Link().Release();
    Link().Release();  // a second release changes nothing
    std::ifstream in(file_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return ParseVcd(s.str());
  }
  link_test::ScratchUnits units_;
  std::string file_;
  std::unique_ptr<unit_link::UnitLink> link_;
};

TEST_F(Trace, DecodesToTheTransactionsThatRan) {
  Link().SelectPort(1);
  Link().ResetBus();
  Link().WriteMemoryWord(36, 0x1234);
  const uint8_t read = Link().ReadMemoryByte(36);
  Link().ReleaseBus();
  EXPECT_EQ(read, 0x34);
  const Vcd vcd = Finish();
  EXPECT_EQ(vcd.problems, "");

  using E = BusEvent;
  auto ack = [](uint8_t v) { return BusEvent{E::Byte, v, true}; };
  auto nack = [](uint8_t v) { return BusEvent{E::Byte, v, false}; };
  const std::vector<BusEvent> expected = {
      {E::Start}, {E::Stop}, {E::Start}, {E::Stop},  {E::Stop},                         // ResetBus
      {E::Start}, ack(0xA0), ack(36),    ack(0x34),  ack(0x12), {E::Stop},              // the word
      {E::Start}, ack(0xA0), ack(36),    {E::Start}, ack(0xA1), nack(0x34), {E::Stop},  // read
      {E::Start}, {E::Stop},  // ReleaseBus
  };
  EXPECT_EQ(DecodeVcd(vcd), expected);
}

TEST_F(Trace, HeaderAndTimingFollowTheBus) {
  Link().SelectPort(1);
  Link().ResetBus();
  Link().WriteMemoryByte(5, 1);
  Link().ReadMemoryByte(5);
  Link().ReleaseBus();
  const Vcd vcd = Finish();
  EXPECT_EQ(vcd.problems, "");
  EXPECT_NE(vcd.header.find("$timescale 1 us $end"), std::string::npos);
  EXPECT_NE(vcd.header.find("$scope module lpt $end"), std::string::npos);
  // Every wire has its level at time 0.
  std::map<char, bool> at_zero;
  for (const Change& c : vcd.changes) {
    if (c.time == 0) at_zero[c.wire] = c.level;
  }
  EXPECT_EQ(at_zero.size(), 3u);

  // EN goes up once (ResetBus) and down once (ReleaseBus).
  std::vector<std::pair<uint64_t, bool>> en;
  for (const Change& c : vcd.changes) {
    if (c.wire == 'E' && c.time > 0) en.push_back({c.time, c.level});
  }
  ASSERT_EQ(en.size(), 2u);
  EXPECT_TRUE(en[0].second);
  EXPECT_FALSE(en[1].second);

  // One microsecond per access: a clock pulse is 31 + 151 + 151 reads and two writes, so the
  // clock stays high for 152 us; the 20 ms pause after the write shows as a gap.
  std::vector<uint64_t> rises, falls;
  for (const Change& c : vcd.changes) {
    if (c.wire == 'C' && c.time > 0) (c.level ? rises : falls).push_back(c.time);
  }
  ASSERT_FALSE(rises.empty());
  ASSERT_EQ(rises.size(), falls.size());
  uint64_t longest_low = 0;
  for (size_t i = 0; i < rises.size(); ++i) {
    EXPECT_GE(falls[i] - rises[i], 152u);
    if (i + 1 < rises.size()) longest_low = std::max(longest_low, rises[i + 1] - falls[i]);
  }
  EXPECT_GE(longest_low, 20000u);
  EXPECT_LT(longest_low, 22000u);
  EXPECT_GT(vcd.end_time, vcd.changes.back().time);
}

// Levels of SCL and SDA before and after each timestamp of a trace: step(time, scl, sda,
// new_scl, new_sda) for each, in order.
template <typename Step>
void ForEachTimestamp(const Vcd& vcd, Step step) {
  bool scl = false, sda = false;
  size_t i = 0;
  while (i < vcd.changes.size()) {
    const uint64_t t = vcd.changes[i].time;
    bool new_scl = scl, new_sda = sda;
    for (; i < vcd.changes.size() && vcd.changes[i].time == t; ++i) {
      if (vcd.changes[i].wire == 'C') new_scl = vcd.changes[i].level;
      if (vcd.changes[i].wire == 'D') new_sda = vcd.changes[i].level;
    }
    step(t, scl, sda, new_scl, new_sda);
    scl = new_scl;
    sda = new_sda;
  }
}

// Where SDA does not stay low through an acknowledge the memory gives (to a control byte, and
// to each byte the PC writes): from the falling clock after the eighth bit, when the memory
// pulls the line low, to the falling clock after the ninth, when it lets it go. One line for
// each acknowledge that rises or starts late, with its time.
std::vector<std::string> AcknowledgesNotHeldLow(const Vcd& vcd) {
  std::vector<std::string> faults;
  bool in_transfer = false;
  int falls = 0;  // falling clocks in the byte now on the bus (-1: the start's own still to come)
  int byte_in_transfer = 0;
  uint8_t shift = 0;
  bool pc_writes = false;  // the control byte asked for a write
  bool watching = false;
  uint64_t from = 0;
  ForEachTimestamp(vcd, [&](uint64_t t, bool scl, bool sda, bool new_scl, bool new_sda) {
    if (scl && new_scl && sda != new_sda) {  // a start (data falls) or a stop (data rises)
      in_transfer = !new_sda;
      falls = -1;
      byte_in_transfer = 0;
      shift = 0;
      watching = false;
    } else if (in_transfer) {
      if (watching && !sda && new_sda && !(scl && !new_scl)) {
        faults.push_back("the acknowledge from #" + std::to_string(from) + " rises at #" +
                         std::to_string(t));
        watching = false;
      }
      if (!scl && new_scl && falls >= 0 && falls < 8)
        shift = static_cast<uint8_t>((shift << 1) | new_sda);
      if (scl && !new_scl) {
        ++falls;
        if (falls == 8) {
          if (byte_in_transfer == 0) pc_writes = (shift & 1) == 0;
          if (byte_in_transfer == 0 || pc_writes) {
            watching = true;
            from = t;
            if (new_sda) faults.push_back("the acknowledge at #" + std::to_string(t) + " is high");
          }
        } else if (falls == 9) {
          watching = false;
          falls = 0;
          shift = 0;
          ++byte_in_transfer;
        }
      }
    }
  });
  return faults;
}

// The user guide's sigrok command skips the start of every printer-port trace up to a time:
// the start-up sequence (two starts, three stops) must be over by then and the first transfer
// not yet begun, whatever the decoder is (sigrok's reads a stop after a start as an address
// bit).
TEST_F(Trace, TheStartUpSequenceEndsBeforeTheTimeTheGuideSkips) {
  std::ifstream guide(std::string(KSTX_SOURCE_DIR) + "/docs/user-guide.md");
  std::stringstream text;
  text << guide.rdbuf();
  const std::string marker = "sigrok-cli -I vcd:skip=";
  const size_t at = text.str().find(marker);
  ASSERT_NE(at, std::string::npos) << "the guide gives no skip";
  const uint64_t skip = std::stoull(text.str().substr(at + marker.size()));

  Link().SelectPort(1);
  Link().ResetBus();
  Link().ReadMemoryWord(126);
  Link().ReleaseBus();
  const Vcd vcd = Finish();
  std::vector<uint64_t> starts, stops;
  ForEachTimestamp(vcd, [&](uint64_t t, bool scl, bool sda, bool new_scl, bool new_sda) {
    if (scl && new_scl && sda != new_sda) (new_sda ? stops : starts).push_back(t);
  });
  ASSERT_GE(starts.size(), 3u);
  ASSERT_GE(stops.size(), 3u);
  EXPECT_LT(stops[2], skip) << "the start-up sequence's last stop";
  EXPECT_GT(starts[2], skip) << "the first transfer's start";
}

TEST_F(Trace, ShowsEachAcknowledgeAtTheLevelTheMemoryDrives) {
  Link().SelectPort(1);
  Link().ResetBus();
  // Bytes that end in a one bit (the PC's line is high when the memory takes it) and in a zero
  // bit (the PC releases it in the acknowledge).
  Link().WriteMemoryWord(37, 0x1235);
  EXPECT_EQ(Link().ReadMemoryByte(37), 0x35);
  EXPECT_EQ(Link().ReadMemoryWord(36), 0x3500 | Link().ReadMemoryByte(36));
  Link().ReleaseBus();
  const Vcd vcd = Finish();
  EXPECT_EQ(vcd.problems, "");
  EXPECT_EQ(AcknowledgesNotHeldLow(vcd), std::vector<std::string>{});
}

// The trace of an adapter that makes the transfers (the memory behind it absent for the last
// read), with what it was asked to do in each of its modes.
Vcd TraceOfAdapter(uint32_t functionality) {
  link_test::ScratchUnits dir;
  const std::string file = dir.Dir() + "/bus.vcd";
  std::string error;
  auto adapter = std::make_unique<link_test::FakeAdapter>(functionality);
  link_test::FakeAdapter* memory = adapter.get();
  auto traced = MakeTracePort(std::move(adapter), file, &error);
  EXPECT_TRUE(traced) << error;
  unit_link::UnitLink link(std::move(traced));
  link.SelectPort(1);
  link.ResetBus();
  link.WriteMemoryWord(36, 0x1234);
  EXPECT_EQ(link.ReadMemoryByte(36), 0x34);
  memory->present = false;
  EXPECT_EQ(link.ReadMemoryWord(124), 0xFFFF);
  link.ReleaseBus();
  link.Release();
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return ParseVcd(text.str());
}

TEST(TraceOfALink, DrawsEachTransactionWellFormedAtTheStandardClock) {
  const Vcd vcd = TraceOfAdapter(platform::kFuncI2c);
  EXPECT_EQ(vcd.problems, "");

  using E = BusEvent;
  auto ack = [](uint8_t v) { return BusEvent{E::Byte, v, true}; };
  auto nack = [](uint8_t v) { return BusEvent{E::Byte, v, false}; };
  EXPECT_EQ(DecodeVcd(vcd), (std::vector<BusEvent>{
                                {E::Start},
                                ack(0xA0),
                                ack(36),
                                ack(0x34),
                                ack(0x12),
                                {E::Stop},
                                {E::Start},
                                ack(0xA0),
                                ack(36),
                                {E::Start},
                                ack(0xA1),
                                nack(0x34),
                                {E::Stop},  // the read
                                {E::Start},
                                nack(0xA0),
                                {E::Stop},  // nothing answers
                            }));
  std::map<char, bool> at_zero;
  std::vector<uint64_t> rises, en_changes;
  for (const Change& c : vcd.changes) {
    if (c.time == 0) {
      EXPECT_TRUE(at_zero.emplace(c.wire, c.level).second) << "two levels at #0: " << c.wire;
    }
    if (c.wire == 'C' && c.time > 0 && c.level) rises.push_back(c.time);
    if (c.wire == 'E' && c.time > 0) en_changes.push_back(c.time);
  }
  EXPECT_EQ(at_zero.size(), 3u);
  EXPECT_EQ(en_changes.size(), 2u);  // up at start-up, down at shutdown
  // 100 kHz within a byte; the pause after the write shows as a gap of 20 ms.
  ASSERT_GT(rises.size(), 10u);
  EXPECT_EQ(rises[3] - rises[2], 10u);
  uint64_t longest = 0;
  for (size_t i = 1; i < rises.size(); ++i) longest = std::max(longest, rises[i] - rises[i - 1]);
  EXPECT_GE(longest, 20000u);
  EXPECT_LT(longest, 20100u);
  EXPECT_GT(vcd.end_time, vcd.changes.back().time);
}

// SMBus transfers are drawn as the wire carries them, one transaction each: an adapter with no
// word data is asked for two byte writes and two byte reads where another is asked for one.
TEST(TraceOfALink, ShowsWhatEachSmbusModeWasAskedToDo) {
  using E = BusEvent;
  auto ack = [](uint8_t v) { return BusEvent{E::Byte, v, true}; };
  auto nack = [](uint8_t v) { return BusEvent{E::Byte, v, false}; };
  const std::vector<BusEvent> whole = {
      {E::Start}, ack(0xA0),  ack(36),   ack(0x34),  ack(0x12), {E::Stop},              // write
      {E::Start}, ack(0xA0),  ack(36),   {E::Start}, ack(0xA1), nack(0x34), {E::Stop},  // read
      {E::Start}, nack(0xA0), {E::Stop},                                                // absent
  };
  const std::vector<BusEvent> split = {
      {E::Start}, ack(0xA0),  ack(36),   ack(0x34),  {E::Stop},                         // low
      {E::Start}, ack(0xA0),  ack(37),   ack(0x12),  {E::Stop},                         // high
      {E::Start}, ack(0xA0),  ack(36),   {E::Start}, ack(0xA1), nack(0x34), {E::Stop},  // read
      {E::Start}, nack(0xA0), {E::Stop},                                                // absent
      {E::Start}, nack(0xA0), {E::Stop},                                                // again
  };
  const struct {
    const char* name;
    uint32_t functionality;
    const std::vector<BusEvent>& wire;
  } cases[] = {
      {"SMBus I2C-block", platform::kFuncSmbusI2cBlock, whole},
      {"SMBus word data", platform::kFuncSmbusWordData | platform::kFuncSmbusByteData, whole},
      {"SMBus byte data", platform::kFuncSmbusByteData, split},
  };
  for (const auto& c : cases) {
    const Vcd vcd = TraceOfAdapter(c.functionality);
    EXPECT_EQ(vcd.problems, "") << c.name;
    EXPECT_EQ(DecodeVcd(vcd), c.wire) << c.name;
  }
}

// The result must be empty and the message must contain the path, so that the user learns which
// file could not be made.
TEST(TraceFile, AFolderThatDoesNotExistIsReported) {
  std::string error;
  EXPECT_FALSE(MakeTracePort(nullptr, "/nonexistent/folder/bus.vcd", &error));
  EXPECT_NE(error.find("/nonexistent/folder/bus.vcd"), std::string::npos);
}

}  // namespace
