/*
 * Builds a list of step functions, runs them until one finds a fault, and brackets the run with a
 * bus reset and a bus release. The steps lean on each other in order: the lines must move before
 * an acknowledge means anything, a memory must answer before its words are compared, and the words
 * must fit before a byte is written. Line levels and clock delays go through the Bus, memory bytes
 * and words through the UnitLink. The kind of link is worked out once and handed to the steps
 * whose wording or measurements depend on it.
 */
#include "link/link_check.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "link/bus.h"
#include "records/unit_map.h"

namespace unit_link {

namespace {

// The longest wait for a released data line to come up, in the lines' delay units: some
// 250 times the bus's clock phase. A line that is up by then has a pull-up too weak for the
// bus (or none, and only the input's own leakage lifts it); one still low is held low.
constexpr int kSettleUnits = 40000;
// A 24C-family memory at its standard 100 kHz: the clock high at least 4.0 us and low at least
// 4.7 us. The bus holds the clock high for one long delay and low for longer, so a long delay
// of 4.7 us meets both.
constexpr double kMemoryClockPhaseUs = 4.7;
constexpr int kTimedDelays = 50;  // long delays timed together for the clock phase

// What kind of link carries the bus: the words of each step's advice depend on it.
enum class Link { PrinterPort, OwnLines, Adapter };

Link LinkInUse(UnitLink& link) {
  if (link.HasOwnAdapter()) return Link::Adapter;
  return link.Port().Lines() != nullptr ? Link::OwnLines : Link::PrinterPort;
}

std::string Hex2(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFF);
  return buf;
}

std::string Hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
  return buf;
}

// Switches to milliseconds from 1000 us up, with one decimal either way: 4.7 gives "4.7 us" and
// 1500 gives "1.5 ms".
std::string Micro(double us) {
  char buf[32];
  if (us >= 1000) {
    std::snprintf(buf, sizeof buf, "%.1f ms", us / 1000);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f us", us);
  }
  return buf;
}

CheckStep Ok(const std::string& name, const std::string& text) {
  return {name, CheckResult::Ok, text};
}

// Joins cause and remedy into one text with ". Fix: " between them, so callers pass what without a
// closing full stop.
CheckStep Fault(const std::string& name, const std::string& what, const std::string& fix) {
  return {name, CheckResult::Fault, what + ". Fix: " + fix};
}

// --- The lines ----------------------------------------------------------------------------------

// The data line after the bus's clock phase.
bool DataUp(Bus& bus) {
  // The wait comes before the read because a released line is lifted only by its pull-up; 151
  // units is all the time it gets here, the same as one clock phase on the bus.
  bus.LongBusDelay();
  return bus.Lines().ReadData();
}

// A memory left in the middle of sending a byte (the program stopped during a read) holds the
// data line low until it has clocked the byte out: nine clocks with the line released, then a
// stop.
void ClearBus(Bus& bus) {
  // Released data also makes the ninth clock a no-acknowledge, so the memory does not go on to
  // another byte. BusStop leaves the data line high, and the caller can sample it straight away.
  bus.DataHigh();
  for (int i = 0; i < 9; ++i) bus.ClockPulse();
  bus.BusStop();
}

// Tests the released level first, then the driven low level, then the rise back, and the clock
// last if it can be read. The order tells the faults apart: a line stuck low would also read low
// when driven, so the low test means something only once the line has been seen high.
CheckStep CheckLines(Bus& bus, Link link) {
  platform::BusLines& lines = bus.Lines();
  const bool lpt = link == Link::PrinterPort;
  const std::string data_wire = lpt ? "the data wire (pins 2 and 13)" : "the data wire";
  bus.DataHigh();
  bool up = DataUp(bus);
  bool cleared = false;
  if (!up) {
    ClearBus(bus);
    // cleared becomes true only when the first look found the line low and the bus clear brought
    // it up, which the Ok text then mentions.
    up = cleared = DataUp(bus);
  }
  if (!up) {
    lines.Delay(kSettleUnits);
    if (lines.ReadData()) {
      return Fault("lines",
                   "the data line comes up only long after it is released (low after the bus's "
                   "clock phase, high after a long wait): its pull-up is missing or too weak",
                   "fit the data line's pull-up resistor (a few kilohms to the unit's supply) "
                   "and check that it is soldered");
    }
    return Fault("lines",
                 "the data line stays low when released, even after a bus clear and a long wait: "
                 "something holds it at ground",
                 "look for a short between " + data_wire +
                     " and ground, a wire on a ground pin, or a bent pin in the connector");
  }
  // Drives the output low and looks at the input after the short delay of 31 units. LptLines reads
  // high while no port is chosen, so that case also ends in the fault below.
  bus.DataLow();
  bus.ShortBusDelay();
  const bool follows = !lines.ReadData();
  bus.DataHigh();
  if (!follows) {
    if (lpt) {
      return Fault("lines",
                   "the data line does not follow when driven low: nothing joins the port's data "
                   "output (pin 2) to its input (pin 13), so no unit is connected",
                   "plug the unit's lead into this port, the one the port setting names, and "
                   "check that it sits fully home");
    }
    return Fault("lines",
                 "the data line does not follow when driven low: it is not joined to its input",
                 "check the data wire between the link and the unit");
  }
  // The line has just been pulled to ground, so this look tests a real rise. The first look could
  // pass on a line that had been high for a long while.
  if (!DataUp(bus)) {
    return Fault("lines",
                 "the data line comes back up only slowly after being driven low: its pull-up is "
                 "missing or too weak",
                 "fit the data line's pull-up resistor (a few kilohms to the unit's supply)");
  }
  std::string text = std::string("the data line reads high when released") +
                     (cleared ? " (after a bus clear: a memory was holding it)" : "") +
                     " and follows when driven low";
  if (!lines.CanReadClock()) {
    return Ok("lines", text + (lpt ? "; a printer port cannot read the clock back"
                                   : "; this link cannot read the clock back"));
  }
  // Data stays high throughout this pulse, so the memory sees neither a start nor a stop, which
  // need data to move while the clock is high.
  bus.ClockHigh();
  bus.LongBusDelay();
  const bool clock_up = lines.ReadClock();
  bus.ClockLow();
  bus.ShortBusDelay();
  const bool clock_follows = !lines.ReadClock();
  if (!clock_up) {
    return Fault("lines", "the clock line stays low when released: it is held at ground",
                 "look for a short between the clock wire and ground");
  }
  if (!clock_follows) {
    return Fault("lines", "the clock line does not follow when driven low: it is open",
                 "check the clock wire between the link and the unit");
  }
  return Ok("lines", text + "; so does the clock");
}

// --- The unit -----------------------------------------------------------------------------------

CheckStep CheckAcknowledge(UnitLink& unit, Link link) {
  // The two texts name the same memory: address 0x50 shifted left one place with a write bit of 0
  // is the control byte 0xA0.
  if (unit.Memory().Acknowledges()) {
    return Ok("unit", link == Link::Adapter ? "a memory acknowledges at address 0x50"
                                            : "a memory acknowledges its control byte 0xA0");
  }
  switch (link) {
    case Link::PrinterPort:
      return Fault("unit",
                   "no memory acknowledges its control byte 0xA0, though the unit's lead joins "
                   "the data line: the clock line (pins 6 to 9) is open, the enable line (pin 4) "
                   "is open, which stops a unit answering, or the unit's memory has no power",
                   "check the clock and enable wires in the lead and connector, and that the "
                   "unit is powered up (its receiver battery)");
    case Link::OwnLines:
      return Fault("unit",
                   "no memory acknowledges its control byte 0xA0: no unit is connected, it has "
                   "no power, its clock line is open, or its enable line does not reach it, "
                   "which stops a unit answering",
                   "connect and power the unit, and check the clock and enable wires");
    case Link::Adapter:
      break;
  }
  return Fault("unit",
               "no memory acknowledges at address 0x50: no unit is connected to the adapter, it "
               "has no power, its enable line is low or open (an adapter does not drive it, and "
               "a unit whose enable line is not high may not answer), or SDA and SCL are "
               "swapped or open",
               "connect the unit (SDA, SCL and ground), tie its enable line high (to the supply "
               "of the unit's interface), and power it up");
}

// The words that say which unit this is and whether it belongs to its contest.
struct Identity {
  uint16_t check = 0;
  int16_t type = 0;
  int16_t number = 0;
  int16_t session = 0;
  uint16_t response = 0;
  // All five words count, so a single differing bit in any of them makes two reads unequal.
  bool operator==(const Identity& o) const {
    return check == o.check && type == o.type && number == o.number && session == o.session &&
           response == o.response;
  }
};

Identity ReadIdentity(UnitLink& link) {
  Identity id;
  id.check = link.ReadMemoryWord(records::unit_addr::kCheckWord);
  id.type = static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kTypeNumber));
  id.number = static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kUnitNumber));
  id.session = static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kSessionCode));
  id.response = link.ReadMemoryWord(records::unit_addr::kResponseWord);
  return id;
}

// The checks run from the most general to the most particular: repeatable reads, the check word,
// the type, then the response word. Each message relies on the earlier checks having passed, so
// moving one changes what it may claim.
CheckStep CheckIdentity(UnitLink& unit, Link link) {
  const Identity id = ReadIdentity(unit);
  const Identity again = ReadIdentity(unit);
  // Unequal reads are reported before any value is judged, as a lost bit could otherwise pass for
  // a damaged check word or a wrong type.
  if (!(id == again)) {
    return Fault("identity",
                 "two reads of the same words differ (check word " + Hex4(id.check) + " then " +
                     Hex4(again.check) + ", unit number " + std::to_string(id.number) + " then " +
                     std::to_string(again.number) + "): bits are lost on the way",
                 "use a shorter lead, check the connector, and keep the lead away from the "
                 "transmitter and motor wires");
  }
  // With the check word wrong, the type number decides between two opposite pieces of advice:
  // write the default settings, or leave the memory alone.
  if (id.check != records::kCheckWordValue) {
    const std::string check_word =
        "the check word reads " + Hex4(id.check) + ", not " + Hex4(records::kCheckWordValue);
    // Only a unit's own type number says that the memory is a unit's: writing a memory that
    // is not would destroy what it holds for its owner.
    if (id.type == records::kUnitTypeNumber) {
      return Fault("identity",
                   check_word + ", though its type number is " +
                       std::to_string(records::kUnitTypeNumber) +
                       ": a Kestrix unit's memory whose check word is damaged",
                   "RESTORE DEFAULT SETTINGS (main menu) writes it; that also clears the unit");
    }
    const std::string what = check_word + ", and the type number " + std::to_string(id.type) +
                             ", not " + std::to_string(records::kUnitTypeNumber) +
                             ": the memory that answers is not a Kestrix unit's memory";
    const std::string keep_off =
        "do not write it: RESTORE DEFAULT SETTINGS, or any screen that writes a unit, would "
        "overwrite it, which can damage what it belongs to. ";
    if (link == Link::Adapter) {
      return Fault("identity",
                   what + " (on a PC's own SMBus a memory module's SPD EEPROM answers at 0x50)",
                   keep_off +
                       "Connect the unit to an adapter of its own and name that one "
                       "(\"i2cdetect -l\" lists the adapters)");
    }
    return Fault("identity", what, keep_off + "Check that the lead goes to a Kestrix unit");
  }
  if (id.type != records::kUnitTypeNumber) {
    return Fault("identity",
                 "the unit is type " + std::to_string(id.type) + " (unit number " +
                     std::to_string(id.number) + "); this program works with type " +
                     std::to_string(records::kUnitTypeNumber) + " units only",
                 "use the program made for that type; a type " +
                     std::to_string(records::kUnitTypeNumber) +
                     " unit that shows another number is put right by RESTORE DEFAULT SETTINGS "
                     "(main menu)");
  }
  if (!records::ResponseMatches(id.session, id.response)) {
    return Fault("identity",
                 "unit number " + std::to_string(id.number) + ", type " + std::to_string(id.type) +
                     ", but its response word " + Hex4(id.response) +
                     " does not answer its session code " + std::to_string(id.session) +
                     ": result collection would refuse it",
                 "power the unit off and on (it works the word out at power-up); if it stays "
                 "wrong the unit's firmware needs service");
  }
  return Ok("identity", "unit number " + std::to_string(id.number) + ", type " +
                            std::to_string(id.type) + ", check word " + Hex4(id.check) +
                            "; its response word answers its session code " +
                            std::to_string(id.session));
}

// Reads the old value, writes its complement, reads that back, restores the old value and reads
// once more. The two later reads tell three faults apart: nothing stored, stored with errors, and
// stored but not restored.
CheckStep CheckWrite(UnitLink& link, bool write_test) {
  const int16_t at = records::unit_addr::kScratchByte;
  const std::string byte = "byte " + std::to_string(at);
  if (!write_test) {
    return {
        "write", CheckResult::Skipped,
        "not tried: --write-test writes " + byte + ", which units do not use, and puts it back"};
  }
  const uint8_t old_value = link.ReadMemoryByte(at);
  // Old 0x0F gives test 0xF0. Reading 0x0F back then means that nothing was stored, 0xF1 that a
  // bit went wrong, and 0xF0 that the write held. The cast drops the upper bits that ~ sets after
  // promotion to int.
  const auto test = static_cast<uint8_t>(~old_value);  // every bit changes
  link.WriteMemoryByte(at, test);
  const uint8_t back = link.ReadMemoryByte(at);
  // The old value goes back before any result is looked at, so no fault return can skip it.
  link.WriteMemoryByte(at, old_value);
  const uint8_t restored = link.ReadMemoryByte(at);
  // Tested before the general mismatch below, which would be true here as well and give the wrong
  // advice.
  if (back == old_value) {
    return Fault("write",
                 "the unit took the write of " + Hex2(test) + " to " + byte + " but kept " +
                     Hex2(old_value) + ": its memory stores no writes",
                 "the unit's memory is worn out or write-protected and needs replacing; it cannot "
                 "be registered or cleared as it is");
  }
  if (back != test) {
    return Fault("write",
                 byte + " reads back as " + Hex2(back) + " after a write of " + Hex2(test) +
                     ": bits are lost",
                 "check the lead and connector, then run the check again");
  }
  if (restored != old_value) {
    return Fault("write",
                 byte + " was written and read back, but could not be put back: it holds " +
                     Hex2(restored) + ", it held " + Hex2(old_value) +
                     " (units do not use it): the memory loses writes now and then",
                 "run the check again; a unit that keeps losing writes needs service");
  }
  return Ok("write",
            byte + " written as " + Hex2(test) + ", read back, and put back to " + Hex2(old_value));
}

CheckStep CheckTiming(UnitLink& unit, Link link) {
  using Clock = std::chrono::steady_clock;
  auto micros = [](Clock::time_point from) {
    return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
  };
  const Clock::time_point read_start = Clock::now();
  unit.ReadMemoryByte(records::unit_addr::kCheckWord);
  const std::string read = "one byte read takes " + Micro(micros(read_start));
  // Returns before LineBus() is used below, as that pointer can be null: RunLinkCheck tests it for
  // the same reason.
  if (link == Link::Adapter) return Ok("timing", read + "; the adapter makes the clock itself");
  const Clock::time_point delay_start = Clock::now();
  for (int i = 0; i < kTimedDelays; ++i) unit.LineBus()->LongBusDelay();
  // If the 50 delays take 500 us together, the phase is 10.0 us and passes; 200 us gives 4.0 us,
  // under the 4.7 us limit.
  const double phase = micros(delay_start) / kTimedDelays;
  // A port without real time has no clock phase worth comparing, so the measured phase is left out
  // of the text.
  if (!unit.Port().RealTime()) {
    return Ok("timing", read + "; simulated units keep their own time, there is none to meet");
  }
  const std::string phases = "the clock stays high " + Micro(phase) +
                             ", the memory needs at least " + Micro(kMemoryClockPhaseUs);
  // A phase equal to the limit passes. Only a clock that is too quick is a fault; a slow one meets
  // no upper limit here.
  if (phase < kMemoryClockPhaseUs) {
    return Fault("timing", read + ", but " + phases + ": this port is too quick for the bus",
                 "use another port or an I2C adapter (--port=i2c:DEVICE)");
  }
  return Ok("timing", read + "; " + phases);
}

}  // namespace

bool RunLinkCheck(UnitLink& unit, const LinkCheckOptions& options,
                  const std::function<void(const CheckStep&)>& report) {
  const Link link = LinkInUse(unit);
  // The start-up sequence: the bus idle and the enable line on, as the program starts a run.
  unit.ResetBus();
  // The steps are queued as functions rather than run at once, so that one loop can report each
  // result and drop the rest after a fault.
  std::vector<std::function<CheckStep()>> steps;
  if (Bus* bus = unit.LineBus()) {
    steps.emplace_back([bus, link] { return CheckLines(*bus, link); });
  } else {
    steps.emplace_back([] {
      return CheckStep{"lines", CheckResult::Skipped,
                       "not visible: the adapter drives its lines itself"};
    });
  }
  steps.emplace_back([&unit, link] { return CheckAcknowledge(unit, link); });
  steps.emplace_back([&unit, link] { return CheckIdentity(unit, link); });
  // Must stay after the identity step: a memory that failed there is then never written by this
  // check. options is held by reference, which is enough because the steps run before this
  // function returns.
  steps.emplace_back([&unit, &options] { return CheckWrite(unit, options.write_test); });
  steps.emplace_back([&unit, link] { return CheckTiming(unit, link); });
  bool ok = true;
  for (const auto& step : steps) {
    const CheckStep done = step();
    // Reported before the fault test, so the caller also gets the step that ends the run.
    report(done);
    // Skipped does not clear ok, so a run without the write test can still return true.
    if (done.result == CheckResult::Fault) {
      ok = false;
      break;
    }
  }
  // The lines as the program leaves them at its end.
  unit.ReleaseBus();
  return ok;
}

}  // namespace unit_link
