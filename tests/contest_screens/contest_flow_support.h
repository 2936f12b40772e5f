// Whole-program contests on simulated units: unit images and the contest file read straight
// from their bytes, scripts that walk the main menu, and the contest's figures worked out from
// the unit images (without the program's own code).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "records/settings.h"
#include "records/unit_map.h"
#include "support/program_run.h"

namespace flow {

using kstx_test::ContestFolder;
using kstx_test::ReadFile;
using kstx_test::WriteFile;

constexpr int kTable = 32;

// --- Unit images (256 bytes) --------------------------------------------------------------

using Image = std::string;

inline std::string UnitPath(const ContestFolder& f, const std::string& name) {
  return f.Path("units/" + name + ".unit");
}
inline Image LoadUnit(const ContestFolder& f, const std::string& name) {
  return ReadFile(UnitPath(f, name));
}
inline void SaveUnit(const ContestFolder& f, const std::string& name, const Image& image) {
  WriteFile(UnitPath(f, name), image);
}
inline int Byte(const std::string& b, size_t a) {
  return static_cast<uint8_t>(b.at(a));
}
inline int16_t Word(const std::string& b, size_t a) {
  return static_cast<int16_t>(Byte(b, a) | (Byte(b, a + 1) << 8));
}
inline void SetWord(std::string& b, size_t a, int v) {
  b.at(a) = static_cast<char>(v & 0xFF);
  b.at(a + 1) = static_cast<char>((v >> 8) & 0xFF);
}
inline std::string UnitName(const Image& image) {
  if (Byte(image, 55) != 170 || Byte(image, 56) > 20) return "";
  return image.substr(57, static_cast<size_t>(Byte(image, 56)));
}
inline void SetUnitName(Image& image, const std::string& name) {
  image.at(55) = static_cast<char>(170);
  image.at(56) = static_cast<char>(name.size());
  for (size_t i = 0; i < name.size(); ++i) image.at(57 + i) = name[i];
}

// Units "u1" to "uN" in factory state with unit numbers 1000 + i, named "Pilot i" (or left
// without a name).
inline void MakeUnits(const ContestFolder& f, int n, bool named = true) {
  for (int i = 1; i <= n; ++i) {
    const std::string name = "u" + std::to_string(i);
    const auto r = f.Sim("new " + name + " --number=" + std::to_string(1000 + i));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    if (named) {
      Image image = LoadUnit(f, name);
      SetUnitName(image, "Pilot " + std::to_string(i));
      SaveUnit(f, name, image);
    }
  }
}

// The rules block a unit holds for the rules record in "Rules.dat" (11 bytes).
inline std::string RulesBlockFor(const std::string& rules) {
  const auto bytes = reinterpret_cast<const uint8_t*>(rules.data());
  const records::UnitRulesBytes block = records::EncodeUnitRules(records::DecodeRules(bytes));
  return std::string(block.begin(), block.end());
}

// The rules block as a unit image holds it.
inline std::string RulesBlockOf(const Image& image) {
  return image.substr(records::unit_addr::kRulesBlock, records::kUnitRulesSize);
}

// --- The contest file, field by field -------------------------------------------------------

struct Contest {
  std::string bytes;
  explicit Contest(std::string b) : bytes(std::move(b)) {}
  int16_t SessionCode() const { return Word(bytes, 0); }
  std::string Name(int p) const {
    const size_t at = 2 + 21 * static_cast<size_t>(p);
    return bytes.substr(at + 1, static_cast<size_t>(std::min(Byte(bytes, at), 20)));
  }
  int16_t UnitNumber(int p) const { return Word(bytes, 674 + 2 * static_cast<size_t>(p)); }
  int Placed(int p) const { return Byte(bytes, 738 + static_cast<size_t>(p)); }
  int Omitted(int p) const { return Byte(bytes, 770 + static_cast<size_t>(p)); }
  int16_t HitsMade(int p) const { return Word(bytes, 802 + 2 * static_cast<size_t>(p)); }
  int HitMatrix(int s, int t) const { return Byte(bytes, 866 + 32 * static_cast<size_t>(s) + t); }
  int16_t HitsAgainst(int p) const { return Word(bytes, 1890 + 2 * static_cast<size_t>(p)); }
  int Downloaded(int t, int s) const {
    return Byte(bytes, 1954 + 32 * static_cast<size_t>(t) + static_cast<size_t>(s));
  }
  int16_t AmmoUsed(int p) const { return Word(bytes, 2978 + 2 * static_cast<size_t>(p)); }
  int Place(int p) const { return Byte(bytes, 3042 + static_cast<size_t>(p)); }
  int16_t PilotCount() const { return Word(bytes, 3074); }
  int16_t OmittedCount() const { return Word(bytes, 3076); }
};

inline Contest LoadContest(const ContestFolder& f) {
  return Contest(ReadFile(f.Path("Active.zol")));
}

// --- Scripts --------------------------------------------------------------------------------

// A script that walks the main menu from its first item, remembering where the highlight is.
class Script {
 public:
  Script& Choose(int item) {
    for (; at_ < item; ++at_) text_ += "key DOWN\n";
    for (; at_ > item; --at_) text_ += "key UP\n";
    text_ += "key ENTER\n";
    return *this;
  }
  Script& Add(const std::string& lines) {
    text_ += lines;
    if (!lines.empty() && lines.back() != '\n') text_ += '\n';
    return *this;
  }
  Script& Key(const std::string& name) { return Add("key " + name); }
  Script& Text(const std::string& file) { return Add("text " + file); }
  Script& Shot(const std::string& file) { return Add("shot " + file); }
  Script& Plug(const std::string& unit) { return Add("plug " + unit); }

  // "New pilot list": the rules editor left with Esc, the warning accepted.
  Script& NewList() { return Choose(1).Key("ESC").Key("ENTER"); }
  // Registers each unit in turn (plugged, Enter).
  Script& Register(const std::vector<std::string>& units) {
    for (const auto& u : units) Plug(u).Key("ENTER");
    return *this;
  }
  // Closes a list that is not full: Esc, and Esc on the closing band.
  Script& CloseList() { return Key("ESC").Key("ESC"); }
  // Collects each unit in turn.
  Script& Collect(const std::vector<std::string>& units) {
    for (const auto& u : units) Plug(u).Key("ENTER");
    return *this;
  }
  // Esc on "ALL DATA DOWNLOADED", a look at the results screen, Esc there.
  Script& FinishCollection(const std::string& results_text = "results.txt") {
    return Key("ESC").Text(results_text).Key("ESC");
  }
  std::string Quit() {
    Choose(12);
    return text_;
  }
  const std::string& Str() const { return text_; }

 private:
  std::string text_;
  int at_ = 1;
};

inline std::vector<std::string> Units(int from, int to) {
  std::vector<std::string> u;
  for (int i = from; i <= to; ++i) u.push_back("u" + std::to_string(i));
  return u;
}

// --- The contest worked out from the unit images ---------------------------------------------

struct Expected {
  int pilots = 0;
  std::vector<std::string> names;               // [p]
  std::vector<bool> omitted;                    // [p]
  std::vector<std::array<int, kTable>> down;    // [t][s] as the collection stores it
  std::vector<int> made, against, ammo, place;  // [p]
  std::vector<int> by_place;                    // [k] -> p
};

// names[p] and the images of the units collected (an empty image: p omitted).
inline Expected WorkOut(const std::vector<std::string>& names, const std::vector<Image>& images) {
  Expected e;
  e.pilots = static_cast<int>(names.size()) - 1;
  e.names.assign(names.begin(), names.end());
  const size_t n = names.size();
  e.omitted.assign(n, false);
  e.down.assign(n, {});
  e.made.assign(kTable, 0);
  e.against.assign(n, 0);
  e.ammo.assign(n, 0);
  e.place.assign(n, 0);
  for (int t = 1; t <= e.pilots; ++t) {
    const Image& im = images[static_cast<size_t>(t)];
    if (im.empty()) {
      e.omitted[static_cast<size_t>(t)] = true;
      continue;
    }
    for (int s = 0; s < kTable; ++s) e.down[static_cast<size_t>(t)][s] = Byte(im, s);
    e.down[static_cast<size_t>(t)][t] = 0;
    for (int s = 0; s <= e.pilots; ++s) {
      e.made[static_cast<size_t>(s)] += e.down[static_cast<size_t>(t)][s];
      e.against[static_cast<size_t>(t)] += e.down[static_cast<size_t>(t)][s];
    }
    const int shots = Word(im, 32);
    e.ammo[static_cast<size_t>(t)] = shots < 0 ? 32767 : shots;
  }
  // Ranking: more made, then fewer against, then less ammunition, then the lower number.
  std::vector<int> ranked;
  for (int p = 1; p <= e.pilots; ++p) {
    if (!e.omitted[static_cast<size_t>(p)]) ranked.push_back(p);
  }
  auto better = [&e](int a, int b) {
    const auto A = static_cast<size_t>(a), B = static_cast<size_t>(b);
    if (e.made[A] != e.made[B]) return e.made[A] > e.made[B];
    if (e.against[A] != e.against[B]) return e.against[A] < e.against[B];
    if (e.ammo[A] != e.ammo[B]) return e.ammo[A] < e.ammo[B];
    return a < b;
  };
  for (size_t i = 0; i < ranked.size(); ++i) {
    for (size_t j = i + 1; j < ranked.size(); ++j) {
      if (better(ranked[j], ranked[i])) std::swap(ranked[i], ranked[j]);
    }
  }
  e.by_place.assign(1, 0);
  for (size_t k = 0; k < ranked.size(); ++k) {
    e.by_place.push_back(ranked[k]);
    e.place[static_cast<size_t>(ranked[k])] = static_cast<int>(k + 1);
  }
  for (int p = 1; p <= e.pilots; ++p) {
    if (e.omitted[static_cast<size_t>(p)]) e.place[static_cast<size_t>(p)] = 32;
  }
  return e;
}

inline std::string Pad(int v, size_t w) {
  std::string t = std::to_string(v);
  return t.size() < w ? std::string(w - t.size(), ' ') + t : t;
}

// The report's lines after its first two (name and date), each without its CR LF.
inline std::vector<std::string> ExpectedReportBody(const Expected& e) {
  std::vector<std::string> l = {"", "RESULTS IN ORDER OF MERIT", "",
                                "RANKING  NAME                  HITS    HITS      AMMO",
                                "                               MADE   AGAINST    USED"};
  const size_t ranked = e.by_place.size() - 1;
  for (size_t k = 1; k <= ranked; ++k) {
    const auto p = static_cast<size_t>(e.by_place[k]);
    const std::string& name = e.names[p];
    l.push_back(Pad(static_cast<int>(k), 5) + "   " + name + std::string(22 - name.size(), ' ') +
                Pad(e.made[p], 4) + Pad(e.against[p], 8) +
                (e.ammo[p] > 32000 ? "    CONTINUOUS" : Pad(e.ammo[p], 10)));
  }
  for (size_t k = 1; k <= ranked; ++k) {
    const int p = e.by_place[k];
    const auto P = static_cast<size_t>(p);
    const char* suffix = k == 1 || k == 21   ? "st"
                         : k == 2 || k == 22 ? "nd"
                         : k == 3 || k == 23 ? "rd"
                                             : "th";
    l.push_back(std::string(43, '*'));
    l.push_back("DETAILS FOR: " + e.names[P]);
    l.push_back("RANKED:      " + Pad(static_cast<int>(k), 2) + suffix);
    l.push_back("HITS MADE: " + std::to_string(e.made[P]));
    for (int t = 1; t <= e.pilots; ++t) {
      const int hits = e.down[static_cast<size_t>(t)][P];  // p's hits on t, as t's unit counted
      if (t == p || hits == 0) continue;
      l.push_back("           " + std::to_string(hits) + (hits == 1 ? " hit on " : " hits on ") +
                  e.names[static_cast<size_t>(t)]);
    }
    l.push_back("");
    l.push_back("HITS SUFFERED: " + std::to_string(e.against[P]));
    for (int s = 1; s <= e.pilots; ++s) {
      const int hits = e.down[P][static_cast<size_t>(s)];
      if (s == p || hits == 0) continue;
      l.push_back("           Hit by " + e.names[static_cast<size_t>(s)] + " " +
                  std::to_string(hits) + " time" + (hits == 1 ? "" : "s"));
    }
    l.push_back(e.ammo[P] <= 32000 ? "AMMO USED: " + std::to_string(e.ammo[P])
                                   : "CONTINUOUS FIRE USED");
    l.push_back("");
  }
  return l;
}

// A CR LF text split into its lines (a missing last line end is a fault the caller sees as a
// last line with text).
inline std::vector<std::string> CrLfLines(const std::string& text, bool* bare_lf = nullptr) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (bare_lf) *bare_lf = false;
  for (const auto& line : lines) {
    if (bare_lf && line.find('\n') != std::string::npos) *bare_lf = true;
  }
  return lines;
}

// The tones (Hz, silences left out) of a sound log between the script's first and second
// "wait 60000": what the program sounded for the keys between those two markers. Every minute
// of silence in the log counts as one marker passed.
inline std::vector<int> TonesBetweenMarkers(const std::string& log) {
  std::istringstream in(log);
  std::vector<int> tones;
  int ms = 0, hz = 0, last = 0, markers = 0;
  while (in >> ms >> hz) {
    markers += (ms - last) / 60000;
    if (markers == 1 && hz != 0) tones.push_back(hz);
    last = ms;
  }
  return tones;
}

// Copies a PNG out of the test folder when KSTX_KEEP_SHOTS names a folder (for looking at).
inline void KeepShot(const ContestFolder& f, const std::string& shot, const std::string& as) {
  if (const char* keep = std::getenv("KSTX_KEEP_SHOTS")) {
    WriteFile(std::string(keep) + "/" + as, ReadFile(f.Shot(shot)));
  }
}

}  // namespace flow
