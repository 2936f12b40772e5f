// kstx-sim, run as the program it is.
#include <gtest/gtest.h>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::RunResult;

// Returns the first line of text that holds part anywhere in it, or an empty string when no line
// does. A search in that empty string finds nothing, so a check that some text is present also
// fails when the whole line is missing.
std::string Line(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(part) != std::string::npos) return line;
  }
  return "";
}

TEST(KstxSim, NewPlugListShowAndUnplug) {
  ContestFolder f;
  // Only ALPHA is given a number. BRAVO is made without one and must come out as 78, the number
  // after ALPHA's 77.
  ASSERT_EQ(f.Sim("new ALPHA --number=77").exit_code, 0);
  ASSERT_EQ(f.Sim("new BRAVO").exit_code, 0);
  EXPECT_EQ(kstx_test::ReadFile(f.Path("units/ALPHA.unit")).size(), 256u);
  const RunResult plug = f.Sim("plug BRAVO");
  EXPECT_EQ(plug.exit_code, 0) << plug.err;
  EXPECT_EQ(kstx_test::ReadFile(f.Path("units/plugged")), "BRAVO\n");

  const RunResult list = f.Sim("list");
  ASSERT_EQ(list.exit_code, 0) << list.err;
  // The space after 77 is part of the search, so a longer number such as 770 would not match.
  EXPECT_NE(Line(list.out, "ALPHA").find("number 77 "), std::string::npos) << list.out;
  EXPECT_NE(Line(list.out, "BRAVO").find("number 78 "), std::string::npos) << list.out;
  EXPECT_NE(Line(list.out, "BRAVO").find("[plugged]"), std::string::npos);
  EXPECT_EQ(Line(list.out, "ALPHA").find("[plugged]"), std::string::npos);

  // One set fills consecutive addresses: 170 goes to 55, the length 4 to 56, and the letters J, O,
  // H, N to 57 through 60.
  ASSERT_EQ(f.Sim("set ALPHA 55 170 4 0x4A 0x4F 0x48 0x4E").exit_code, 0);
  // The low byte comes first, so these two bytes make the word 0x8001, which show must report as
  // continuous fire.
  ASSERT_EQ(f.Sim("set ALPHA 32 0x01 0x80").exit_code, 0);
  const RunResult show = f.Sim("show ALPHA");
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(Line(show.out, "pilot name").find("\"JOHN\""), std::string::npos) << show.out;
  EXPECT_NE(Line(show.out, "shot count").find("continuous fire"), std::string::npos);
  EXPECT_NE(Line(show.out, "check word").find("25830"), std::string::npos);
  EXPECT_NE(Line(show.out, "unit number").find("77"), std::string::npos);
  EXPECT_NE(Line(show.out, "ammunition").find("100 bursts"), std::string::npos);

  EXPECT_EQ(f.Sim("unplug").exit_code, 0);
  EXPECT_EQ(Line(f.Sim("list").out, "BRAVO").find("[plugged]"), std::string::npos);
}

// Each line of show names the addresses its value comes from: a value set at the address the
// line gives is the value the line shows.
TEST(KstxSim, ShowReadsEachFieldAtTheAddressItNames) {
  // word marks a value of two bytes; the others take one. The label must be exactly what show
  // prints at the start of the line, since it is used to find the line.
  struct Field {
    const char* label;
    bool word;
  };
  const Field fields[] = {{"ident", false},       {"name marker", false},    {"name length", false},
                          {"fire burst", false},  {"servo wags", false},     {"first hold", false},
                          {"second hold", false}, {"normal control", false}, {"session code", true},
                          {"unit number", true},  {"type number", true},     {"powerings", true},
                          {"check word", true}};
  // Unlike Line, this matches only at the start of a line and wants a space after the label, so a
  // label mentioned further along another line is not taken for the field.
  auto field_line = [](const std::string& text, const std::string& label) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(label + " ", 0) == 0) return line;
    }
    // An explicit std::string is needed here: both returns of the lambda must have the same type
    // for it to be deduced, and a bare "" would not.
    return std::string();
  };
  ContestFolder f;
  ASSERT_EQ(f.Sim("new A").exit_code, 0);
  const std::string before = f.Sim("show A").out;
  for (const Field& field : fields) {
    SCOPED_TRACE(field.label);
    const std::string line = field_line(before, field.label);
    // A line of show is a label column of 15 characters, an address column of 8, then the value
    // from position 23. A shorter line would make the substr calls below throw or come back empty,
    // so the test stops here instead.
    ASSERT_GE(line.size(), 23u) << before;
    // stoi skips leading spaces and stops at the first character that is not a digit, so an
    // address column holding a range yields its first address: "57-76" would give 57.
    const int address = std::stoi(line.substr(15, 8));
    // A word is stored low byte first: 0x34 0x12 is 0x1234, which show prints as 4660.
    const std::string set =
        "set A " + std::to_string(address) + (field.word ? " 0x34 0x12" : " 23");
    ASSERT_EQ(f.Sim(set).exit_code, 0);
    const std::string after = field_line(f.Sim("show A").out, field.label);
    // Only as many characters as the expected number has are compared, because show may follow a
    // value with an explanation, as in "52 (1.04 s)".
    EXPECT_EQ(after.substr(23, field.word ? 4 : 2), field.word ? "4660" : "23") << after;
  }
}

// A fault the firmware acts on at power-up does not show on a unit already plugged in: kstx-sim
// says so then, and only then; and the fault shows once the unit is plugged in again.
TEST(KstxSim, AFaultOfThePowerUpOnAPluggedUnitSaysWhenItShows) {
  // told is whether the note about the next power-up must appear. It takes both a fault that acts
  // at power-up and a unit that is plugged in.
  const struct {
    const char* what;
    const char* fault;
    bool plugged;
    bool told;
  } cases[] = {
      {"bad-response, plugged", "bad-response", true, true},
      {"bad-response, not plugged", "bad-response", false, false},
      {"stuck-writes, plugged: at once", "stuck-writes", true, false},
      {"flaky-writes, plugged: at once", "flaky-writes=3", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so neither a plugged unit nor a fault carries over to the
    // next one.
    ContestFolder f;
    ASSERT_EQ(f.Sim("new A").exit_code, 0);
    if (c.plugged) {
      ASSERT_EQ(f.Sim("plug A").exit_code, 0);
    }
    const RunResult r = f.Sim(std::string("fault A ") + c.fault);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string note = std::string("unit A is plugged in: ") + c.fault +
                             " shows only from its next power-up (kstx-sim unplug, then "
                             "kstx-sim plug A)";
    // Comparing with told checks both directions: the note must be there when expected and absent
    // otherwise.
    EXPECT_EQ(r.out.find(note) != std::string::npos, c.told) << r.out;
  }
  // What it says: the response word is right until the unit is plugged in again.
  ContestFolder f;
  ASSERT_EQ(f.Sim("new A").exit_code, 0);
  ASSERT_EQ(f.Sim("plug A").exit_code, 0);
  ASSERT_EQ(f.Sim("fault A bad-response").exit_code, 0);
  EXPECT_NE(Line(f.Sim("show A").out, "response word").find("(matches"), std::string::npos);
  ASSERT_EQ(f.Sim("unplug").exit_code, 0);
  ASSERT_EQ(f.Sim("plug A").exit_code, 0);
  EXPECT_NE(Line(f.Sim("show A").out, "response word").find("(does not match"), std::string::npos);
}

TEST(KstxSim, NumbersWithALeadingZeroAreDecimal) {
  ContestFolder f;
  // Read as octal, 0100 would be 64; show must give 100.
  ASSERT_EQ(f.Sim("new A --number=0100").exit_code, 0);
  ASSERT_EQ(f.Sim("set A 038 010").exit_code, 0);
  // The prefix works in either case, and -0 is accepted as the byte 0. The two bytes land at 32
  // and 33.
  ASSERT_EQ(f.Sim("set A 0x20 0X09 -0").exit_code, 0);
  const std::string image = kstx_test::ReadFile(f.Path("units/A.unit"));
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(image[38], 10);  // ident 10 at address 38, not 8 at 30
  EXPECT_EQ(image[30], 0);
  EXPECT_EQ(image[32], 9);
  EXPECT_EQ(image[33], 0);
  EXPECT_NE(Line(f.Sim("show A").out, "unit number").find(" 100"), std::string::npos);
  EXPECT_EQ(f.Sim("set A 08 1").exit_code, 0);  // no octal digit error either
  // A 0x with no digits after it is not a number, so it is refused as a usage error.
  EXPECT_EQ(f.Sim("set A 0x 1").exit_code, 64);
}

TEST(KstxSim, FlyWithASeedIsRepeatable) {
  ContestFolder one, two;
  // The loop goes over pointers so that both folders themselves are set up, not copies of them.
  for (const ContestFolder* f : {&one, &two}) {
    for (const char* name : {"A", "B", "C"})
      ASSERT_EQ(f->Sim(std::string("new ") + name).exit_code, 0);
    // New units start with ident 1, so B and C are given idents of their own before the round.
    ASSERT_EQ(f->Sim("set B 38 2").exit_code, 0);
    ASSERT_EQ(f->Sim("set C 38 3").exit_code, 0);
  }
  const RunResult a = one.Sim("fly --seed=99");
  const RunResult b = two.Sim("fly --seed=99");
  ASSERT_EQ(a.exit_code, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("seed 99"), std::string::npos);
  // Equal printed output is not enough: the stored images must also match byte for byte.
  for (const char* name : {"A", "B", "C"}) {
    const std::string file = std::string("units/") + name + ".unit";
    EXPECT_EQ(kstx_test::ReadFile(one.Path(file)), kstx_test::ReadFile(two.Path(file)));
  }
  EXPECT_EQ(one.Sim("list").out, two.Sim("list").out);
}

TEST(KstxSim, FaultIsKeptBesideTheUnit) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new A").exit_code, 0);
  ASSERT_EQ(f.Sim("fault A wrong-type=0").exit_code, 0);
  EXPECT_NE(Line(f.Sim("list").out, "A").find("fault wrong-type=0"), std::string::npos);
  EXPECT_NE(Line(f.Sim("show A").out, "fault").find("wrong-type=0"), std::string::npos);
  ASSERT_EQ(f.Sim("fault A none").exit_code, 0);
  EXPECT_EQ(Line(f.Sim("list").out, "A").find("fault"), std::string::npos);
  // Clearing a fault removes its file rather than leaving an empty one behind.
  EXPECT_FALSE(kstx_test::Exists(f.Path("units/A.fault")));
}

TEST(KstxSim, ErrorsAreClearAndCarryTheirExitCodes) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new A").exit_code, 0);
  // One byte short of the 256 a unit image has, which makes BAD unusable.
  kstx_test::WriteFile(f.Path("units/BAD.unit"), std::string(255, '\0'));
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  // Exit code 64 goes with a command line that is wrong in itself, and 1 with a well-formed
  // command that the units or their folder cannot satisfy. Seven bytes from address 250 would
  // reach 256, one past the last address, and the twenty-digit seed is larger than 64 bits can
  // hold.
  const std::vector<Case> cases = {
      {"show NOBODY", 1, "no unit named NOBODY"},
      {"plug NOBODY", 1, "no unit named NOBODY"},
      {"set NOBODY 0 1", 1, "no unit named NOBODY"},
      {"fault NOBODY bad-check", 1, "no unit named NOBODY"},
      {"show BAD", 1, "BAD is unusable"},
      {"plug BAD", 1, "255 bytes"},
      {"set A 256 1", 64, "bad address"},
      {"set A 250 1 2 3 4 5 6 7", 64, "bad address"},
      {"set A x 1", 64, "bad address"},
      {"set A 0 300", 64, "bad byte"},
      {"new A", 1, "already exists"},
      {"new bad/name", 64, "unit name"},
      {"fault A melted", 64, "unknown fault"},
      {"fault A flaky-writes=0", 64, "flaky-writes=N"},
      {"explode", 64, "unknown command"},
      {"", 64, "no command"},
      {"fly --seed=abc", 64, "--seed"},
      // --seed is read as kstx reads it: digits only.
      {"fly --seed=+5", 64, "--seed takes a whole number"},
      {"fly --seed=-1", 64, "--seed takes a whole number"},
      {"fly --seed=99999999999999999999", 64, "--seed takes a whole number"},
      {"--sim-dir=/nonexistent/units list", 1, "does not exist"},
  };
  for (const Case& c : cases) {
    const RunResult r = f.Sim(c.args);
    EXPECT_EQ(r.exit_code, c.code) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << ": " << r.err;
    // An error may take at most two lines.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') <= 2, true) << r.err;
  }
  EXPECT_EQ(kstx_test::ReadFile(f.Path("units/BAD.unit")).size(), 255u);  // never rewritten
  // One unusable unit does not make list fail; it is listed and marked as such.
  const RunResult list = f.Sim("list");
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_NE(Line(list.out, "BAD").find("unusable"), std::string::npos);
}

// An empty folder says so; units come in the panel's natural order (P2 before P10).
TEST(KstxSim, ListSaysWhenThereAreNoUnitsAndGoesInNaturalOrder) {
  ContestFolder f;
  const RunResult empty = f.Sim("list");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out, "no units in " + f.Path("units") + " (kstx-sim new NAME makes one)\n");
  // Made out of order, so the order of the list cannot simply be the order of creation.
  for (const char* n : {"P10", "P2", "P1", "B", "P02", "P1A", "A10B"}) {
    ASSERT_EQ(f.Sim(std::string("new ") + n).exit_code, 0);
  }
  const RunResult list = f.Sim("list");
  ASSERT_EQ(list.exit_code, 0);
  std::vector<std::string> names;
  std::istringstream in(list.out);
  std::string line;
  while (std::getline(in, line)) names.push_back(line.substr(0, line.find(' ')));
  // Runs of digits compare as numbers, so P2 comes before P10 and P1A before P02. Where the
  // numbers are equal, P02 goes ahead of P2.
  EXPECT_EQ(names, (std::vector<std::string>{"A10B", "B", "P1", "P1A", "P02", "P2", "P10"}));
}

TEST(KstxSim, HelpNamesEveryCommand) {
  ContestFolder f;
  const RunResult r = f.Sim("--help");
  EXPECT_EQ(r.exit_code, 0);
  for (const char* word :
       {"new", "list", "show", "plug", "unplug", "fly", "set", "fault", "stuck-writes",
        "flaky-writes=N", "bad-response", "wrong-type=T", "bad-check", "no-pull-up",
        "data-stuck-low", "clock-open", "--sim-dir"}) {
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

TEST(KstxSim, TheUnitsFolderCanComeFromTheEnvironment) {
  ContestFolder f;
  // The shell sets the variable for this one command only, and no --sim-dir is given, so the
  // folder can come only from the environment. Quote keeps each path a single shell word.
  const RunResult r =
      kstx_test::RunCommand("KSTX_SIM_DIR=" + kstx_test::Quote(f.Path("units")) + " " +
                            kstx_test::Quote(kstx_test::BuildDir() + "/kstx-sim") + " new E");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(kstx_test::Exists(f.Path("units/E.unit")));
}

}  // namespace
