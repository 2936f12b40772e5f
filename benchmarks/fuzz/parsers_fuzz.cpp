// A fuzz run of the parsers that take text from outside: the headless script (ParseScript, and
// the back end driven by it for a few input waits), kstx's options with their numbers and clock,
// the clock text alone, and the results report that kstx-results reads (with its CSV, page and
// season made from each report it accepts). Each input is tried as all four; for the options and
// the clock its lines are the arguments.
//
// The inputs are the files of the corpus folders, then mutations of them: a deterministic
// generator (the seed is an option) flips, inserts, deletes and repeats bytes and splices in
// words from a dictionary of commands, keys, options and edge numbers. The sanitizer build turns
// every overflow or bad access into a crash; the input that crashed is left in fuzz-input.txt
// in the current folder, to be kept as a case in the corpus (and as a test).
//
//   fuzz_parsers [--runs=N] [--seed=S] CORPUS_FOLDER...
//
// CI runs a fixed small number of inputs; a longer run by hand only needs a larger --runs.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless.h"
#include "backends/script.h"
#include "contest/results_report.h"
#include "contest/season.h"
#include "results/csv_export.h"
#include "results/html_page.h"
#include "runtime/system.h"
#include "shell/options.h"

namespace {

// Each input is written to this file before it is tried, and the file is removed at the end of
// a run that went well: after a crash or a hang it holds the input at fault.
constexpr const char kInputFile[] = "fuzz-input.txt";

int input_fd = -1;

void KeepInput(const std::string& input) {
  if (input_fd < 0) input_fd = ::open(kInputFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (input_fd < 0) return;
  (void)!::ftruncate(input_fd, 0);
  (void)!::pwrite(input_fd, input.data(), input.size(), 0);
}

const char* const kDictionary[] = {"key ",
                                   "type ",
                                   "burst ",
                                   "move ",
                                   "down",
                                   "up",
                                   "click ",
                                   "wait ",
                                   "plug ",
                                   "unplug",
                                   "fly ",
                                   "shot ",
                                   "text ",
                                   "ENTER",
                                   "ESC",
                                   "F10",
                                   "DOWN",
                                   "#",
                                   "\n",
                                   "\r\n",
                                   "\t",
                                   " ",
                                   "left",
                                   "right",
                                   "0",
                                   "-1",
                                   "1",
                                   "255",
                                   "639 479",
                                   "32767",
                                   "-32768",
                                   "2147483647",
                                   "-2147483648",
                                   "4294967296",
                                   "9223372036854775807",
                                   "-9223372036854775808",
                                   "18446744073709551616",
                                   "86400000",
                                   "86400001",
                                   "99999999999999999999",
                                   "--port=",
                                   "--port",
                                   "sim",
                                   "ppdev",
                                   "--script",
                                   "--script=",
                                   "--clock=",
                                   "--clock",
                                   "--seed=",
                                   "--scale=",
                                   "--shots=",
                                   "--sim-dir",
                                   "--headless",
                                   "--help",
                                   "--version",
                                   "-h",
                                   "--",
                                   "-",
                                   "=",
                                   "2026-06-13T10:30",
                                   "1980-01-01T00:00",
                                   "2099-12-31T23:59",
                                   "2100-01-01T00:00",
                                   "1979-12-31T23:59",
                                   "0000-00-00T00:00",
                                   "2024-02-29T23:59",
                                   "T",
                                   ":",
                                   "Combat Session file ",
                                   "Session marked on 9 March 2024 at 9:05",
                                   "*******************************************\r\n",
                                   "DETAILS FOR: ",
                                   "RANKED:       1st",
                                   "HITS MADE: ",
                                   "HITS SUFFERED: ",
                                   "           2 hits on ",
                                   "           Hit by ",
                                   " 1 time",
                                   "AMMO USED: ",
                                   "CONTINUOUS FIRE USED",
                                   "    CONTINUOUS",
                                   "\x82"};

// xorshift64*: the same seed gives the same run everywhere.
struct Random {
  uint64_t state;
  uint64_t Next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }
  size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
};

std::string Mutate(const std::vector<std::string>& corpus, Random& random) {
  std::string s = corpus[random.Below(corpus.size())];
  const size_t steps = 1 + random.Below(4);
  for (size_t i = 0; i < steps; ++i) {
    const size_t at = random.Below(s.size() + 1);
    switch (random.Below(6)) {
      case 0:  // flip a bit
        if (!s.empty()) s[random.Below(s.size())] ^= static_cast<char>(1 << random.Below(8));
        break;
      case 1:  // insert a byte
        s.insert(at, 1, static_cast<char>(random.Below(256)));
        break;
      case 2:  // delete a run
        if (!s.empty()) s.erase(random.Below(s.size()), 1 + random.Below(8));
        break;
      case 3:  // insert a word
        s.insert(at, kDictionary[random.Below(sizeof kDictionary / sizeof *kDictionary)]);
        break;
      case 4: {  // repeat a run
        if (s.empty()) break;
        const size_t from = random.Below(s.size());
        const std::string run = s.substr(from, 1 + random.Below(16));
        s.insert(at, run);
        break;
      }
      default: {  // splice in part of another input
        const std::string& other = corpus[random.Below(corpus.size())];
        if (!other.empty()) s.insert(at, other.substr(random.Below(other.size())));
        break;
      }
    }
  }
  if (s.size() > 4096) s.resize(4096);
  return s;
}

// Screenshots and text inventories would write files named by the input: a script that has
// them is parsed, never run.
bool WritesFiles(const std::string& script) {
  std::istringstream in(script);
  std::string line;
  while (std::getline(in, line)) {
    const size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos) continue;
    const std::string verb = line.substr(p, line.find_first_of(" \t\r", p) - p);
    if (verb == "shot" || verb == "text") return true;
  }
  return false;
}

void TryScript(const std::string& input) {
  // The parser alone: a bad line keeps no command and always says why.
  const backends::ParsedScript parsed = backends::ParseScript(input);
  if ((parsed.error_line != 0) == parsed.error.empty() ||
      (parsed.error_line != 0 && !parsed.commands.empty())) {
    std::fprintf(stderr, "fuzz_parsers: ParseScript gave a bad line without its reason\n");
    std::abort();
  }
  backends::HeadlessConfig config;
  config.script_text = input;
  config.script_name = "fuzz";
  config.clock = "2026-06-13T10:30";
  config.throw_on_script_end = true;
  config.shots_dir = "/nonexistent";
  std::string error;
  auto backend = backends::HeadlessBackend::Create(config, &error);
  if (!backend || WritesFiles(input)) return;
  backend->SetHooks({[](const std::string&) {}, [] {}, [](std::optional<uint64_t>) {}});
  // A program's input waits: looks for a key, reads, the mouse, its own delays.
  try {
    for (int i = 0; i < 300; ++i) {
      int16_t x, y, buttons;
      backend->MouseRead(x, y, buttons);
      if (backend->KeyPressed()) backend->ReadKey();
      if (i % 7 == 0) backend->Delay(20);
      if (i % 50 == 49) backend->ReadKey();
      backend->Now();
    }
  } catch (const backends::ScriptExhausted&) {
  }
}

void TryOptions(const std::string& input) {
  std::vector<std::string> words = {"kstx"};
  std::istringstream in(input);
  std::string line;
  while (std::getline(in, line) && words.size() < 64) words.push_back(line);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  shell::Options options;
  std::string error;
  shell::ParseOptions(static_cast<int>(words.size()), argv.data(), options, &error);
}

void TryReport(const std::string& input) {
  contest::ReportProblem problem;
  const auto report = contest::ParseResultsReport(input, &problem);
  if (!report) return;
  const std::string out = results::ResultsCsv(*report) + results::HitsCsv(*report) +
                          results::ResultsHtml(*report, "ZOL0001");
  const contest::SeasonStandings season =
      contest::ComputeSeason({{"ZOL0001", *report}, {"ZOL0002", *report}}, {});
  if (out.empty() || results::SeasonCsv(season).empty()) std::abort();
}

void TryClock(const std::string& input) {
  std::istringstream in(input);
  std::string line;
  int64_t seconds = 0;
  while (std::getline(in, line)) runtime::ParseClockText(line, &seconds);
}

std::vector<std::string> ReadCorpus(const std::vector<std::string>& folders) {
  std::vector<std::string> corpus;
  for (const std::string& folder : folders) {
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr) {
      std::fprintf(stderr, "fuzz_parsers: cannot read the corpus folder %s\n", folder.c_str());
      std::exit(2);
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());  // the same order on every machine
    for (const std::string& name : names) {
      std::ifstream file(folder + "/" + name, std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      corpus.push_back(bytes.str());
    }
  }
  if (corpus.empty()) corpus.push_back("");
  return corpus;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  uint64_t seed = 1;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--runs=", 0) == 0) {
      runs = std::strtol(arg.c_str() + 7, nullptr, 10);
    } else if (arg.rfind("--seed=", 0) == 0) {
      seed = std::strtoull(arg.c_str() + 7, nullptr, 10);
    } else {
      folders.push_back(arg);
    }
  }
  for (const char* name :
       {"KSTX_PORT", "KSTX_SIM_DIR", "KSTX_HEADLESS", "KSTX_CLOCK", "KSTX_SEED"}) {
    ::unsetenv(name);
  }
  const std::vector<std::string> corpus = ReadCorpus(folders);
  Random random{seed * 0x9E3779B97F4A7C15ULL + 1};
  const long total = static_cast<long>(corpus.size()) + runs;
  for (long n = 0; n < total; ++n) {
    const std::string input = n < static_cast<long>(corpus.size()) ? corpus[static_cast<size_t>(n)]
                                                                   : Mutate(corpus, random);
    KeepInput(input);
    TryScript(input);
    TryOptions(input);
    TryReport(input);
    TryClock(input);
  }
  ::close(input_fd);
  ::unlink(kInputFile);
  std::printf("fuzz_parsers: %ld inputs (%zu from the corpus), seed %llu, no crash\n", total,
              corpus.size(), static_cast<unsigned long long>(seed));
  return 0;
}
