/*
 * Turns the words of a kstx-sim command line into work on a units folder and an exit status.
 * RunSimCli has ParseCommandLine split the words into options, a command and its operands, then
 * hands the operands to the function for that command. Two kinds of failure stay apart: a wrongly
 * typed command throws UsageError, caught in RunSimCli alone, while trouble with a unit or the
 * folder is returned as kCliFailed. The commands that rewrite a unit here first check what was
 * typed, then take the folder lock, then load, change and save, so a usage error is thrown before
 * a file is touched.
 */
#include "sim/sim_cli.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "cmdline/usage.h"
#include "records/unit_map.h"
#include "sim/units.h"

namespace sim {
namespace {

// Thrown for a mistake in what was typed. The message carries no program name, since RunSimCli
// passes that to UsageErrorText separately when it turns the error into kCliUsage.
struct UsageError {
  std::string message;
};

// Numbers on the command line are decimal or 0x hexadecimal.
bool ParseNumber(const std::string& text, long min, long max, long* out) {
  // The sim:: is needed: inside this unnamed namespace a plain ParseNumber finds only the
  // four-argument function itself and hides the five-argument one.
  return sim::ParseNumber(text, min, max, out, true);
}

// The full 16-bit pattern, with leading zeros: 25830 gives 0x64E6. Six characters and the
// terminator fit the buffer for every uint16_t.
std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%04X", v);
  return buf;
}

// Times are stored in steps of 0.02 s, so 50 prints as "1.00 s" and the highest byte, 255, as
// "5.10 s".
std::string Seconds(int units) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f s", units * 0.02);
  return buf;
}

// A stored name can hold any bytes, so everything outside printable ASCII is written as \xNN, and
// so are the quote and the backslash, which keeps the quoted form unambiguous. A quote comes out
// as \x22, a line feed as \x0A, and the output stays on one line.
std::string Quoted(const records::PilotName& name) {
  std::string s = "\"";
  for (const char ch : name.Text()) {
    // Where char is signed, a byte such as 0xE9 would be negative: it would fail the range test,
    // but then print as FFFFFFE9 and be cut off by the small buffer. The cast keeps it at 0xE9.
    const auto c = static_cast<uint8_t>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      s += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    }
  }
  return s + "\"";
}

// The name characters are looked at only when marker and length together say that a name is
// stored. The "(none)" has no quotes, so it differs from a pilot really called (none), who is
// shown in quotes.
std::string PilotText(const Image& image) {
  const bool named = records::NameStored(image[records::unit_addr::kNameMarker],
                                         image[records::unit_addr::kNameLength]);
  return named ? Quoted(records::ImagePilotName(image.data())) : std::string("(none)");
}

// The head of one line of show: the field's label and the addresses it takes.
constexpr int kWordBytes = 2;
// Pads the label to 15 and the addresses to 8 characters, so the values of show line up in one
// column. The span is inclusive: two bytes from address 4 print as "4-5", a single byte as "4".
std::string FieldHead(const char* label, int address, int bytes = 1) {
  std::string span = std::to_string(address);
  if (bytes > 1) span += "-" + std::to_string(address + bytes - 1);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%-15s%-8s", label, span.c_str());
  return buf;
}

// A negative count or one above kContinuousFire stands for unlimited fire; the raw number is kept
// in brackets, as in "continuous fire (-1)". The limit itself still prints as a plain count.
std::string ShotsText(int16_t shots) {
  if (shots < 0 || shots > records::kContinuousFire) {
    return "continuous fire (" + std::to_string(shots) + ")";
  }
  return std::to_string(shots);
}

// Sums one byte per ident. The int total matters, as a sum of bytes can pass 255.
int TotalHits(const Image& image) {
  int total = 0;
  for (size_t i = 0; i < records::kHitTableSize; ++i) {
    total += image[records::unit_addr::kHitTable + i];
  }
  return total;
}

// Reads the two bytes as a signed number, so a stored 0xFFFF is -1. Callers that need the bit
// pattern cast the result back to uint16_t, which restores it exactly.
int16_t SignedWord(const Image& image, int address) {
  return static_cast<int16_t>(ImageWord(image, address));
}

// A unit that must exist and be usable.
int LoadUnit(const UnitsFolder& folder, const std::string& name, Image* image, std::ostream& err) {
  // Filled in by LoadImage and passed on to UnusableText, which words the message for an image
  // that cannot be used.
  size_t size = 0;
  // Each failure writes its message here, so callers just pass the status on. They test it with
  // "if (rc)", which relies on kCliOk being zero.
  switch (const UnitsFolder::Load load = folder.LoadImage(name, image, &size)) {
    case UnitsFolder::Load::Ok:
      return kCliOk;
    case UnitsFolder::Load::Missing:
      err << "kstx-sim: no unit named " << name << " in " << folder.Dir() << "\n";
      return kCliFailed;
    case UnitsFolder::Load::BadSize:
    case UnitsFolder::Load::NotAFile:
      err << "kstx-sim: " << folder.UnusableText(name, load, size) << "\n";
      return kCliFailed;
    case UnitsFolder::Load::Unreadable:
      err << "kstx-sim: cannot read " << folder.ImagePath(name) << "\n";
      return kCliFailed;
  }
  // Reached only for a value that none of the cases names; it counts as a failure.
  return kCliFailed;
}

// The first mistake found is the one reported: too many names, then a bad --number, then a missing
// name, then an invalid one. So "new --number=x" complains about the number, not about the name.
int CmdNew(const UnitsFolder& folder, const std::vector<std::string>& args,
           const std::optional<std::string>& number_option, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) throw UsageError{"new takes one unit name"};
  const std::string name = args.empty() ? "" : args[0];
  const bool have_number = number_option.has_value();
  long number = 0;
  if (have_number && !ParseNumber(*number_option, -32768, 32767, &number)) {
    throw UsageError{"--number takes a unit number from -32768 to 32767"};
  }
  if (name.empty()) throw UsageError{"new needs a unit name"};
  if (!UnitsFolder::ValidName(name)) {
    throw UsageError{"a unit name is 1 to 40 letters, digits, '_' or '-' (and not \"plugged\")"};
  }
  // Held until the function returns, so that the test for an existing name, the search for the
  // highest number and the save are one step to others that take the same lock.
  const UnitsLock lock(folder.Dir());
  if (!lock.Held()) return kCliFailed;
  // Tested under the lock and before saving, so that new does not replace the memory of a unit
  // that is already there.
  if (folder.HasUnit(name)) {
    err << "kstx-sim: a unit named " << name << " already exists in " << folder.Dir() << "\n";
    return kCliFailed;
  }
  if (!have_number) {
    // One more than the highest number in the folder; the first unit is 1001.
    bool any = false;
    // Units whose image does not load are passed over and do not stop the command. The flag any
    // lets the first number found count as it is: with a single unit numbered -5 the next is -4,
    // where a maximum started from 0 would give 1.
    for (const std::string& other : folder.UnitNames()) {
      Image image;
      if (folder.LoadImage(other, &image) == UnitsFolder::Load::Ok) {
        const long n = SignedWord(image, records::unit_addr::kUnitNumber);
        number = any ? std::max(number, n) : n;
        any = true;
      }
    }
    // An empty folder gives 1001 and a highest number of 1007 gives 1008. After 32767 the count
    // goes on at 1, because 32768 does not fit the signed word that holds the number.
    number = !any ? 1001 : number >= 32767 ? 1 : number + 1;
  }
  std::string error;
  // The cast loses nothing: --number was limited to -32768 to 32767, and the computed number stays
  // within the same range.
  if (!folder.SaveImage(name, FactoryImage(static_cast<int16_t>(number)), &error)) {
    err << "kstx-sim: " << error << "\n";
    return kCliFailed;
  }
  out << "new unit " << name << ", unit number " << number << "\n";
  return kCliOk;
}

// Reads without taking the folder lock. A unit with a bad image still gets its line, with the
// reason in place of the fields, and the status stays kCliOk.
int CmdList(const UnitsFolder& folder, std::ostream& out) {
  const std::string plugged = folder.PluggedName();
  const std::vector<std::string> names = folder.UnitNamesInNaturalOrder();
  if (names.empty()) out << "no units in " << folder.Dir() << " (kstx-sim new NAME makes one)\n";
  for (const std::string& name : names) {
    Image image;
    size_t size = 0;
    // Written before the image is loaded, so that every branch below only has to continue the
    // line.
    out << name;
    switch (folder.LoadImage(name, &image, &size)) {
      case UnitsFolder::Load::Ok:
        // The int{} around single bytes makes the stream print a number; a uint8_t would come out
        // as a character.
        out << "  number " << SignedWord(image, records::unit_addr::kUnitNumber) << "  ident "
            << int{image[records::unit_addr::kIdent]} << "  pilot " << PilotText(image)
            << "  session " << SignedWord(image, records::unit_addr::kSessionCode) << "  shots "
            << ShotsText(SignedWord(image, records::unit_addr::kShotCount)) << "  hits "
            << TotalHits(image);
        break;
      case UnitsFolder::Load::BadSize:
        out << "  unusable: the image holds " << size << " bytes, not 256";
        break;
      case UnitsFolder::Load::NotAFile:
        out << "  unusable: not a regular file";
        break;
      default:
        out << "  unreadable";
        break;
    }
    // The fault is loaded apart from the image, so it is shown for an unusable unit as well.
    const Fault fault = folder.LoadFault(name);
    if (fault.kind != FaultKind::None) out << "  fault " << FaultText(fault);
    if (name == plugged) out << "  [plugged]";
    out << "\n";
  }
  return kCliOk;
}

// Decodes the whole image but changes nothing. Wrong values are marked and not refused, so a unit
// damaged with set can still be inspected; only an image that does not load ends the command with
// an error.
int CmdShow(const UnitsFolder& folder, const std::string& name, std::ostream& out,
            std::ostream& err) {
  Image image;
  if (const int rc = LoadUnit(folder, name, &image, err)) return rc;
  // Unsigned, because it is printed in hexadecimal and compared with kCheckWordValue.
  const auto check = static_cast<uint16_t>(SignedWord(image, records::unit_addr::kCheckWord));
  const int16_t type = SignedWord(image, records::unit_addr::kTypeNumber);
  const int16_t code = SignedWord(image, records::unit_addr::kSessionCode);
  const auto response = static_cast<uint16_t>(SignedWord(image, records::unit_addr::kResponseWord));
  const uint16_t ammunition = ImageWord(image, records::unit_addr::kAmmunition);
  const records::RulesRecord rules =
      records::DecodeUnitRules(&image[records::unit_addr::kRulesBlock]);
  // Shows a servo setting in three forms: the raw byte, the position that DecodeUnitRules made of
  // it, and twice that position as a percentage, so position 30 reads as 60 %.
  auto servo = [&](int address, int16_t position) {
    return std::to_string(image[static_cast<size_t>(address)]) + " (position " +
           std::to_string(position) + ", " + std::to_string(2 * position) + " %)";
  };
  out << "unit " << name << " (" << folder.ImagePath(name) << ")"
      << (folder.PluggedName() == name ? ", plugged in" : "") << "\n";
  out << "fault                 " << FaultText(folder.LoadFault(name)) << "\n";
  out << FieldHead("check word", records::unit_addr::kCheckWord, kWordBytes) << check << " ("
      << Hex4(check) << ")" << (check == records::kCheckWordValue ? " ok" : " WRONG, must be 25830")
      << "\n";
  out << FieldHead("type number", records::unit_addr::kTypeNumber, kWordBytes) << type
      << (type == records::kUnitTypeNumber ? " ok" : " WRONG, must be 1") << "\n";
  out << FieldHead("unit number", records::unit_addr::kUnitNumber, kWordBytes)
      << SignedWord(image, records::unit_addr::kUnitNumber) << "\n";
  // The response word is judged against the session code in the same image, so changing either one
  // alone with set can turn this into a mismatch.
  out << FieldHead("response word", records::unit_addr::kResponseWord, kWordBytes) << Hex4(response)
      << (records::ResponseMatches(code, response) ? " (matches the session code)"
                                                   : " (does not match the session code)")
      << "\n";
  out << FieldHead("session code", records::unit_addr::kSessionCode, kWordBytes) << code << "\n";
  out << FieldHead("ident", records::unit_addr::kIdent) << int{image[records::unit_addr::kIdent]}
      << "\n";
  out << FieldHead("name marker", records::unit_addr::kNameMarker)
      << int{image[records::unit_addr::kNameMarker]}
      << (image[records::unit_addr::kNameMarker] == records::kNameMarkerSet ? " (name stored)"
                                                                            : " (no name)")
      << "\n";
  out << FieldHead("name length", records::unit_addr::kNameLength)
      << int{image[records::unit_addr::kNameLength]}
      << (image[records::unit_addr::kNameLength] > records::kPilotNameMax ? " (too long: no name)"
                                                                          : "")
      << "\n";
  out << FieldHead("pilot name", records::unit_addr::kNameChars, records::kPilotNameMax)
      << PilotText(image) << "\n";
  out << FieldHead("shot count", records::unit_addr::kShotCount, kWordBytes)
      << ShotsText(SignedWord(image, records::unit_addr::kShotCount)) << "\n";
  out << FieldHead("powerings", records::unit_addr::kPowerings, kWordBytes)
      << SignedWord(image, records::unit_addr::kPowerings) << "\n";
  out << FieldHead("fire burst", records::unit_addr::kBurstLength) << int{rules.BurstLength} << " ("
      << Seconds(rules.BurstLength) << ")\n";
  // The memory holds the ammunition as a negative count: a stored 0xFFEC is -20 as a signed word
  // and prints as 20 bursts. The step to int before the minus lets 0x8000 come out as 32768.
  out << FieldHead("ammunition", records::unit_addr::kAmmunition, kWordBytes)
      << -static_cast<int>(static_cast<int16_t>(ammunition)) << " bursts (stored "
      << Hex4(ammunition) << ")\n";
  out << FieldHead("first servo", records::unit_addr::kFirstServo)
      << servo(records::unit_addr::kFirstServo, rules.FirstServoPosition) << "\n";
  out << FieldHead("second servo", records::unit_addr::kSecondServo)
      << servo(records::unit_addr::kSecondServo, rules.SecondServoPosition) << "\n";
  out << FieldHead("servo wags", records::unit_addr::kServoWags) << int{rules.ServoWags} << "\n";
  out << FieldHead("first hold", records::unit_addr::kFirstHold) << int{rules.FirstHoldTime} << " ("
      << Seconds(rules.FirstHoldTime) << ")\n";
  out << FieldHead("second hold", records::unit_addr::kSecondHold) << int{rules.SecondHoldTime}
      << " (" << Seconds(rules.SecondHoldTime) << ")\n";
  out << FieldHead("normal control", records::unit_addr::kNormalControl)
      << int{rules.NormalControlTime} << " (" << Seconds(rules.NormalControlTime) << ")\n";
  out << FieldHead("hits suffered", records::unit_addr::kHitTable,
                   static_cast<int>(records::kHitTableSize))
      << "total " << TotalHits(image) << "\n";
  constexpr int kPerRow = 8;
  // Rows of eight idents, labelled " 0-7 ", " 8-15" and so on, padded so that the colons line up.
  // The inner loop reads a full row each time, so kHitTableSize has to be a multiple of kPerRow.
  for (int row = 0; row * kPerRow < static_cast<int>(records::kHitTableSize); ++row) {
    char label[24];
    std::snprintf(label, sizeof label, "  ident %2d-%-2d:", row * kPerRow,
                  row * kPerRow + kPerRow - 1);
    out << label;
    for (int i = row * kPerRow; i < (row + 1) * kPerRow; ++i) {
      char buf[8];
      std::snprintf(buf, sizeof buf, " %3d",
                    image[records::unit_addr::kHitTable + static_cast<size_t>(i)]);
      out << buf;
    }
    out << "\n";
  }
  return kCliOk;
}

// All the numbers are parsed before the unit is loaded, so one bad byte in a long list leaves the
// memory as it was. Only the given bytes are replaced: nothing here adjusts the check word or the
// response word to match them.
int CmdSet(const UnitsFolder& folder, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err) {
  if (args.size() < 3) throw UsageError{"set needs a unit name, an address and at least one byte"};
  const std::string& name = args[0];
  long address = 0;
  if (!ParseNumber(args[1], 0, 255, &address)) {
    throw UsageError{"bad address " + args[1] + ": a unit memory address is 0 to 255"};
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 2; i < args.size(); ++i) {
    long v = 0;
    if (!ParseNumber(args[i], -128, 255, &v)) {
      throw UsageError{"bad byte " + args[i] + ": a byte is 0 to 255 (or -128 to -1)"};
    }
    // Keeps the low eight bits, so a negative byte is stored as its two's complement: -1 becomes
    // 255 and -128 becomes 128.
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  // The sum is the address after the last byte, so 256 is still allowed: 6 bytes from 250 fill 250
  // to 255, while 7 would need 256 and are refused.
  if (address + static_cast<long>(bytes.size()) > 256) {
    throw UsageError{"bad address: " + std::to_string(bytes.size()) + " bytes from " +
                     std::to_string(address) + " run past the end of the memory (255)"};
  }
  // Spans both the load and the save. Without it, a change saved by another holder of the lock in
  // between would be overwritten with the older bytes.
  const UnitsLock lock(folder.Dir());
  if (!lock.Held()) return kCliFailed;
  Image image;
  if (const int rc = LoadUnit(folder, name, &image, err)) return rc;
  for (size_t i = 0; i < bytes.size(); ++i) image[static_cast<size_t>(address) + i] = bytes[i];
  std::string error;
  if (!folder.SaveImage(name, image, &error)) {
    err << "kstx-sim: " << error << "\n";
    return kCliFailed;
  }
  out << "set " << bytes.size() << (bytes.size() == 1 ? " byte" : " bytes") << " of " << name
      << " from address " << address << "\n";
  return kCliOk;
}

// An unknown fault is a usage error, an unknown unit a failure. The unit only has to exist: its
// image is not loaded, so a fault can also be set on one whose image is unusable.
int CmdFault(const UnitsFolder& folder, const std::vector<std::string>& args, std::ostream& out,
             std::ostream& err) {
  if (args.size() != 2) throw UsageError{"fault needs a unit name and a fault"};
  Fault fault;
  std::string error;
  if (!ParseFault(args[1], &fault, &error)) throw UsageError{error};
  const UnitsLock lock(folder.Dir());
  if (!lock.Held()) return kCliFailed;
  if (!folder.HasUnit(args[0])) {
    err << "kstx-sim: no unit named " << args[0] << " in " << folder.Dir() << "\n";
    return kCliFailed;
  }
  if (!folder.SaveFault(args[0], fault, &error)) {
    err << "kstx-sim: " << error << "\n";
    return kCliFailed;
  }
  out << "unit " << args[0] << ": fault " << FaultText(fault) << "\n";
  // Saving the fault does not power the unit up. For a fault that acts from power-up on a unit
  // already in the port, the user is told to unplug and plug it again to see it.
  if (FaultActsFromPowerUp(fault) && folder.PluggedName() == args[0]) {
    out << "unit " << args[0] << " is plugged in: " << FaultText(fault)
        << " shows only from its next power-up (kstx-sim unplug, then kstx-sim plug " << args[0]
        << ")\n";
  }
  return kCliOk;
}

// Flies one round and prints its report. The seed is printed whether it was given or chosen here,
// so a round can be flown again with --seed.
int CmdFly(const UnitsFolder& folder, const std::vector<std::string>& args,
           const std::optional<std::string>& seed_option, std::ostream& out, std::ostream& err) {
  if (!args.empty()) throw UsageError{"fly takes only --seed=S"};
  uint64_t seed = 0;
  const bool have_seed = seed_option.has_value();
  if (have_seed) {
    if (!cmdline::ParseWholeNumber(*seed_option, &seed)) {
      throw UsageError{"--seed takes a whole number of 0 or more"};
    }
  }
  if (!have_seed) {
    // Mixes the clock with the process id, so that runs started at the same moment can still get
    // different seeds. The remainder keeps the number to at most nine digits.
    seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) ^
           static_cast<uint64_t>(::getpid());
    seed %= 1000000000ULL;
  }
  std::vector<std::string> report;
  std::string error;
  if (!FlyRound(folder.Dir(), seed, &report, &error)) {
    err << "kstx-sim: " << error << "\n";
    return kCliFailed;
  }
  // An empty report is a success: the heading then says that no registered unit flew.
  out << "combat round, seed " << seed << (report.empty() ? ": no registered unit flew" : ":")
      << "\n";
  for (const std::string& line : report) out << "  " << line << "\n";
  return kCliOk;
}

}  // namespace

// Describes by hand what the code below accepts. A new command or option has to be added here as
// well as to kCommands, the dispatch in RunSimCli or the option table.
std::string SimCliHelp() {
  return "Usage: kstx-sim [--sim-dir=DIR] COMMAND [ARGUMENTS]\n"
         "Manages the simulated Kestrix units that kstx --port=sim talks to.\n"
         "\n"
         "Commands:\n"
         "  new NAME [--number=N]   a unit in factory state with unit number N\n"
         "                          (default: one more than the highest in the folder)\n"
         "  list                    one line per unit\n"
         "  show NAME               every field of the unit's memory, decoded\n"
         "  plug NAME               plug the unit into the port (this powers it up)\n"
         "  unplug                  unplug whatever is plugged in\n"
         "  fly [--seed=S]          a combat round among the registered units (ident 1 to 30);\n"
         "                          the same seed flies the same round\n"
         "  set NAME ADDR BYTE...   write raw bytes into the memory from address ADDR\n"
         "                          (numbers in decimal or 0x hexadecimal)\n"
         "  fault NAME MODE         make the unit misbehave: none, stuck-writes,\n"
         "                          flaky-writes=N (every Nth write is lost), bad-response,\n"
         "                          wrong-type=T, bad-check; or of its lead: no-pull-up,\n"
         "                          data-stuck-low, clock-open\n"
         "\n"
         "Options (before or after the command; an option's value follows it after '=' or\n"
         "as the next argument):\n"
         "  --sim-dir=DIR           the units folder (default ./units, or KSTX_SIM_DIR)\n"
         "  -h, --help              this text\n"
         "  -V, --version           the version\n"
         "\n"
         "A unit is the file DIR/NAME.unit, the 256 bytes of its serial memory; DIR/plugged\n"
         "names the plugged-in unit and DIR/NAME.fault a unit's fault. Only regular files\n"
         "are read: a folder or a named pipe in their place is an unusable unit.\n"
         "\n"
         "Exit status:\n"
         "  0    done\n"
         "  1    failed: an unknown or unusable unit, a missing units folder, a file that\n"
         "       cannot be written\n"
         "  64   a usage error (also a bad address or byte)\n";
}

namespace {

// The command line: options anywhere, except among the address and bytes of set, which may be
// negative numbers.
struct CommandLine {
  // Starts as the default folder from the caller; --sim-dir replaces it.
  std::string dir;
  bool help = false;
  bool version = false;
  // Kept as text, as only the command that uses them knows the allowed range. No value means that
  // the option was not given, which differs from an empty one: "--number=" is refused as a bad
  // number.
  std::optional<std::string> number, seed;
  std::string command;
  std::vector<std::string> operands;
};

// One run of getopt_long over args (the program name first): options into line, the operands
// it leaves returned. stop_at_operand: stop at the first operand, so that the rest are operands.
std::vector<std::string> ReadOptions(std::vector<std::string> args, bool stop_at_operand,
                                     CommandLine* line) {
  // The codes start at 256, above every character, so a long option cannot be mistaken for a
  // letter such as 'h' or 'V'.
  enum : int { kSimDir = 256, kVersion, kNumber, kSeed };
  static const ::option kOptions[] = {{"sim-dir", required_argument, nullptr, kSimDir},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, kVersion},
                                      {"number", required_argument, nullptr, kNumber},
                                      {"seed", required_argument, nullptr, kSeed},
                                      {nullptr, 0, nullptr, 0}};
  std::vector<char*> argv;
  // getopt_long wants writable strings and may reorder the pointers. They point into args, the
  // function's own copy, which therefore has to outlive the loop and must not be resized after
  // this.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null pointer that an argv has; it is not counted in argc.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());
  // getopt keeps its position in global variables, and this function runs twice for most command
  // lines, so each run has to start afresh.
  cmdline::ResetGetopt();
  for (;;) {
    const int c =
        getopt_long(argc, argv.data(), stop_at_operand ? "+:hV" : ":hV", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        line->help = true;
        break;
      case 'V':
      case kVersion:
        line->version = true;
        break;
      case kSimDir:
        // An empty value, as in "--sim-dir=", is refused here so that it does not replace the
        // default folder.
        if (*optarg == '\0') throw UsageError{"--sim-dir needs a folder"};
        line->dir = optarg;
        break;
      case kNumber:
        line->number = optarg;
        break;
      case kSeed:
        line->seed = optarg;
        break;
      default:
        throw UsageError{cmdline::OptionProblem(c, argv.data(), kOptions)};
    }
  }
  // By now optind is the index of the first operand, with any reordered operands gathered behind
  // it. The end stops one short to leave out the closing null pointer, from which no string can be
  // made.
  return std::vector<std::string>(argv.begin() + optind, argv.end() - 1);
}

// Reads the words in two runs, since how options are treated after the command depends on which
// command it is. With "--sim-dir=d new a --number=5" the first run takes the folder and stops at
// new; the second takes the number and leaves a as the operand.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& dir) {
  CommandLine line;
  line.dir = dir;
  std::vector<std::string> words = {"kstx-sim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> rest = ReadOptions(words, true, &line);
  // Help or version ahead of the command ends the parsing here, so the words after it are not
  // checked. An empty command is left for RunSimCli to report.
  if (rest.empty() || line.help || line.version) return line;
  line.command = rest[0];
  // getopt skips the first word as the program name, so the command's place is filled with that
  // name for the second run.
  rest[0] = "kstx-sim";
  // For set the scan stops at the unit name, so that the -1 in "set a 10 -1" stays a byte and is
  // not read as an option. Options of set therefore have to stand before the unit name.
  line.operands = ReadOptions(rest, line.command == "set", &line);
  // Tested only after both runs, because the option may stand before the command, as in
  // "--number=5 new a". A misplaced one is an error even when --help follows the command.
  if (line.number && line.command != "new") throw UsageError{"--number goes with new only"};
  if (line.seed && line.command != "fly") throw UsageError{"--seed goes with fly only"};
  return line;
}

}  // namespace

// Results go to out, error messages to err, and the return value is the exit status. Help comes
// before version when both are given, and neither needs a units folder.
int RunSimCli(const std::vector<std::string>& all_args, const std::string& default_dir,
              std::ostream& out, std::ostream& err) {
  try {
    const CommandLine line = ParseCommandLine(all_args, default_dir);
    if (line.help) {
      out << SimCliHelp();
      return kCliOk;
    }
    if (line.version) {
      out << cmdline::VersionLine("kstx-sim");
      return kCliOk;
    }
    if (line.command.empty()) throw UsageError{"no command given"};
    const std::string& dir = line.dir;
    const std::string& command = line.command;
    const std::vector<std::string>& rest = line.operands;
    const UnitsFolder folder(dir);
    static const char* const kCommands[] = {"new",    "list", "show", "plug",
                                            "unplug", "fly",  "set",  "fault"};
    bool known = false;
    // The name is tested before the folder, so a mistyped command is a usage error even where the
    // folder does not exist. The operands of a known command are checked only after the folder was
    // found.
    for (const char* c : kCommands) known = known || command == c;
    if (!known) throw UsageError{"unknown command \"" + command + "\""};
    if (!folder.Exists()) {
      err << "kstx-sim: the units folder " << dir << " does not exist (make it with mkdir, or "
          << "choose another with --sim-dir=DIR)\n";
      return kCliFailed;
    }
    std::string error;
    if (command == "new") return CmdNew(folder, rest, line.number, out, err);
    if (command == "list") {
      if (!rest.empty()) throw UsageError{"list takes no arguments"};
      return CmdList(folder, out);
    }
    if (command == "show") {
      if (rest.size() != 1) throw UsageError{"show needs one unit name"};
      return CmdShow(folder, rest[0], out, err);
    }
    if (command == "plug") {
      if (rest.size() != 1) throw UsageError{"plug needs one unit name"};
      if (!PlugUnit(dir, rest[0], &error)) {
        err << "kstx-sim: " << error << "\n";
        return kCliFailed;
      }
      out << "plugged in " << rest[0] << "\n";
      return kCliOk;
    }
    if (command == "unplug") {
      if (!rest.empty()) throw UsageError{"unplug takes no arguments"};
      // Read before unplugging, as the name is needed afterwards for the message. With nothing
      // plugged in, a successful call is reported as such and still ends with kCliOk.
      const std::string was = folder.PluggedName();
      if (!UnplugUnit(dir, &error)) {
        err << "kstx-sim: " << error << "\n";
        return kCliFailed;
      }
      out << (was.empty() ? std::string("no unit was plugged in") : "unplugged " + was) << "\n";
      return kCliOk;
    }
    if (command == "fly") return CmdFly(folder, rest, line.seed, out, err);
    if (command == "set") return CmdSet(folder, rest, out, err);
    // Only fault can get here: every other name in kCommands has returned above. A command added
    // to the list without its own branch would be run as fault.
    return CmdFault(folder, rest, out, err);
  } catch (const UsageError& e) {
    // Only UsageError is handled; any other exception passes on to the caller.
    err << cmdline::UsageErrorText("kstx-sim", e.message);
    return kCliUsage;
  }
}

}  // namespace sim
