/*
 * Runs the command line of the results program: options become one set of arguments, the files
 * they name are read, and the chosen command writes its outputs. RunResults leads: it parses,
 * enters the contest folder, adds the folder's event, teams, rules and aliases to the arguments,
 * and then either hands over to the board or reads every report before it writes. The folder is
 * entered by changing the process's directory, so relative names used after that point are taken
 * from there. ReadLinesFile and ReadEvent report their own failures and return the exit status, 0
 * meaning go on.
 */
#include "results/results_cli.h"

#include <dirent.h>
#include <glib.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/usage.h"
#include "contest/event_file.h"
#include "contest/results_file.h"
#include "contest/results_report.h"
#include "contest/season.h"
#include "files/files.h"
#include "records/settings.h"
#include "results/csv_export.h"
#include "results/html_page.h"
#include "results/pdf_sheet.h"
#include "results/report_view.h"

// POSIX leaves this declaration to the program. Open passes it on so that the viewer inherits the
// session's environment.
extern char** environ;

namespace results {

namespace {

constexpr const char* kProgram = "kstx-results";

// Some facts here are held a second time in the code and have to change together with it: the
// default :8080 is the initial value of Arguments::listen, and status 1 is a literal in
// RunResults.
const char* const kUsage =
    "Usage: kstx-results [OPTION...] COMMAND [FILE...]\n"
    "Reads the numbered results files (ZOLnnnn.txt) that kstx writes after a collection and\n"
    "writes results a contest director can hand out. FILE defaults to the latest results file\n"
    "(the one TFile.num names) for sheet, html and csv, and to every ZOL*.txt of the folder, in\n"
    "number order, for season.\n"
    "\n"
    "Commands:\n"
    "  sheet                    write ZOLnnnn.pdf beside each file: an A4 results sheet\n"
    "  html                     write ZOLnnnn.html beside each file: a page for any browser;\n"
    "                           and index.html, linking every contest page and the season\n"
    "  csv                      write ZOLnnnn.csv beside each file\n"
    "                           (place,pilot,hits_made,hits_against,ammo_used)\n"
    "  season                   print the season's standings; with --pdf, --html or --csv also\n"
    "                           write Season.pdf, Season.html or Season.csv in the folder\n"
    "  serve                    run the results board: a read-only web server of the folder's\n"
    "                           results for the phones at the field, live as results arrive\n"
    "                           (stops on Ctrl-C)\n"
    "\n"
    "Options:\n"
    "  --dir=FOLDER             work in FOLDER (a contest folder) instead of the current\n"
    "                           directory; FILEs are then found there; a leading ~ is the home\n"
    "                           folder\n"
    "  --open                   open what sheet or html wrote with the desktop's viewer\n"
    "                           (xdg-open); serve: open the board in the desktop's browser\n"
    "                           (xdg-open)\n"
    "  --board=URL              sheet: print the QR code of the results board at URL (the\n"
    "                           address serve prints) on the sheet\n"
    "  --large                  sheet: write ZOLnnnn-large.pdf instead, the ranking alone on a\n"
    "                           landscape page in type read from two metres, for a notice\n"
    "                           board\n"
    "  --hits                   csv: write ZOLnnnn-hits.csv (shooter,target,hits) instead\n"
    "  --points=LIST            season: points for places 1, 2, ... (e.g. 10,8,6,5,4,3,2,1);\n"
    "                           places past the list score 0 (default: n - k + 1)\n"
    "  --best=N                 season: count each pilot's best N contests only\n"
    "  --alias=FILE             season: lines OLD = NEW giving other spellings of a name\n"
    "  --pdf, --html, --csv     season: also write Season.pdf, Season.html, Season.csv\n"
    "  --listen=ADDRESS:PORT    serve: where the board listens (default :8080, every address;\n"
    "                           127.0.0.1:8080 for this machine only); --points, --best and\n"
    "                           --alias score its season\n"
    "  --teams=FILE             lines PILOT = TEAM: a team table on the sheet, the page and the\n"
    "                           season, each team scoring the sum of its best pilots (the\n"
    "                           season's points in a contest, the totals in a season); csv\n"
    "                           also writes ZOLnnnn-teams.csv, season --csv Season-teams.csv\n"
    "  --team-size=N            the best N pilots of a team count (default 3)\n"
    "  --title=TEXT, --venue=TEXT, --director=TEXT, --class=TEXT\n"
    "                           the event on every sheet and page, in place of what the\n"
    "                           folder's Event.txt (lines title = ..., venue = ...,\n"
    "                           director = ..., class = ...) says\n"
    "  -h, --help               show this help and exit\n"
    "  -V, --version            show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0   the files were written\n"
    "  1   the folder cannot be entered\n"
    "  64  a usage error\n"
    "  65  a file is not a results file (or is cut short, or contradicts itself; the message\n"
    "      gives its line), the alias file or Event.txt has a bad line, TFile.num holds no\n"
    "      number, or a season holds one contest twice or two pilots of one name; nothing is\n"
    "      written\n"
    "  66  no results file to read\n"
    "  73  an output file cannot be written\n";

// The values start at 1000, above any character code, so that getopt_long's result for a long
// option cannot be mistaken for 'h', 'V', ':' or '?' in the switch.
enum Option {
  kDir = 1000,
  kOpen,
  kHits,
  kPoints,
  kBest,
  kAlias,
  kPdf,
  kHtml,
  kCsv,
  kTitle,
  kVenue,
  kDirector,
  kClass,
  kTeams,
  kTeamSize,
  kLarge,
  kListen,
  kBoard
};

// What the command line asks for, completed by RunResults with what the folder's files say. The
// three _option flags only record that an option of a group was seen; ParseArguments needs them to
// refuse the group with the wrong command, since a value equal to its default would not show that
// it was given.
struct Arguments {
  std::string dir, command, alias, teams, listen = ":8080";
  FolderInfo folder;  // the event: the options' values, Event.txt fills in the others
  bool open = false, hits = false, large = false, pdf = false, html = false, csv = false;
  bool scoring_option = false;  // --points, --best, --alias: season and serve
  bool listen_option = false;
  bool season_option = false;
  contest::SeasonRules rules;
  std::vector<std::string> files;
};

// A counter file's bytes as a message quotes them: the first line, at most 20 characters, with
// anything unprintable as '?'.
constexpr size_t kMaxCounterBytes = 1 << 10;
std::string Shown(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (const uint8_t b : bytes) {
    if (b == '\r' || b == '\n' || out.size() == 20) break;
    // Each byte is judged alone: a tab becomes one '?', a two-byte UTF-8 letter two, and an escape
    // byte from the file never reaches the terminal.
    out += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
  }
  return out;
}

// Returns the status as well as printing, so that a caller can refuse and leave in one statement.
int UsageError(const std::string& message) {
  std::fputs(cmdline::UsageErrorText(kProgram, message).c_str(), stderr);
  return cmdline::kExitUsage;
}

// 0 to go on, else the exit status.
int ParseArguments(int argc, char** argv, Arguments* a, bool* done) {
  static const ::option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {"dir", required_argument, nullptr, kDir},
                                   {"open", no_argument, nullptr, kOpen},
                                   {"hits", no_argument, nullptr, kHits},
                                   {"points", required_argument, nullptr, kPoints},
                                   {"best", required_argument, nullptr, kBest},
                                   {"alias", required_argument, nullptr, kAlias},
                                   {"pdf", no_argument, nullptr, kPdf},
                                   {"html", no_argument, nullptr, kHtml},
                                   {"csv", no_argument, nullptr, kCsv},
                                   {"listen", required_argument, nullptr, kListen},
                                   {"board", required_argument, nullptr, kBoard},
                                   {"title", required_argument, nullptr, kTitle},
                                   {"venue", required_argument, nullptr, kVenue},
                                   {"director", required_argument, nullptr, kDirector},
                                   {"class", required_argument, nullptr, kClass},
                                   {"teams", required_argument, nullptr, kTeams},
                                   {"team-size", required_argument, nullptr, kTeamSize},
                                   {"large", no_argument, nullptr, kLarge},
                                   {nullptr, 0, nullptr, 0}};
  // getopt keeps its place in global variables, so parsing a second time in one process depends on
  // this reset.
  cmdline::ResetGetopt();
  int c;
  // The leading ':' keeps getopt from printing its own message and makes a missing argument come
  // back as ':' instead of '?'; both end in the default case. GNU getopt_long also moves the other
  // words behind the options, so "sheet --large" and "--large sheet" parse alike.
  while ((c = ::getopt_long(argc, argv, ":hV", kLong, nullptr)) != -1) {
    switch (c) {
      // Help and version end the parse at once, whatever follows them. They return 0 as a good
      // parse does, so the caller must look at done as well.
      case 'h':
        std::fputs(kUsage, stdout);
        *done = true;
        return 0;
      case 'V':
        std::fputs(cmdline::VersionLine(kProgram).c_str(), stdout);
        *done = true;
        return 0;
      case kDir:
        a->dir = optarg;
        break;
      case kOpen:
        a->open = true;
        break;
      case kHits:
        a->hits = true;
        break;
      case kPoints: {
        const auto points = contest::ParsePointsList(optarg);
        if (!points) return UsageError("--points needs whole numbers separated by commas");
        a->rules.points = *points;
        a->scoring_option = true;
        break;
      }
      case kBest: {
        const std::string v = optarg;
        // The order of the tests matters: length and digits are checked before std::stoi, which
        // would throw on "abc" or on a number too large for int. "9999" is the largest value
        // taken, "10000" fails by its length and "0" by the last test.
        if (v.empty() || v.size() > 4 || v.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(v) < 1) {
          return UsageError("--best needs a number of contests from 1");
        }
        a->rules.best = std::stoi(v);
        a->scoring_option = true;
        break;
      }
      case kAlias:
        a->alias = optarg;
        a->scoring_option = true;
        break;
      case kPdf:
        // Also marks the group as used, which the check after the loop turns into a refusal for a
        // command other than season.
        a->pdf = a->season_option = true;
        break;
      case kHtml:
        a->html = a->season_option = true;
        break;
      case kCsv:
        a->csv = a->season_option = true;
        break;
      case kListen:
        a->listen = optarg;
        a->listen_option = true;
        break;
      case kBoard:
        a->folder.board = optarg;
        break;
      case kTitle:
        a->folder.event.title = optarg;
        break;
      case kVenue:
        a->folder.event.venue = optarg;
        break;
      case kDirector:
        a->folder.event.director = optarg;
        break;
      case kClass:
        a->folder.event.klass = optarg;
        break;
      case kTeams:
        a->teams = optarg;
        break;
      case kLarge:
        a->large = true;
        break;
      case kTeamSize: {
        const std::string v = optarg;
        // Tested in the same order as --best, so std::stoi sees one or two digits only. The upper
        // bound comes from kMaxReportPilots while the message spells out its number, so the two
        // have to be changed together.
        if (v.empty() || v.size() > 2 || v.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(v) < 1 || std::stoi(v) > contest::kMaxReportPilots) {
          return UsageError("--team-size needs a number of pilots from 1 to 30");
        }
        a->folder.team_size = std::stoi(v);
        break;
      }
      default:
        return UsageError(cmdline::OptionProblem(c, argv, kLong));
    }
  }
  // After the loop optind stands at the first word that is not an option: the command. The words
  // behind it are the files.
  if (optind >= argc) return UsageError("no command (sheet, html, csv, season or serve)");
  a->command = argv[optind++];
  if (a->command != "sheet" && a->command != "html" && a->command != "csv" &&
      a->command != "season" && a->command != "serve") {
    return UsageError("unknown command '" + a->command + "'");
  }
  // Which option goes with which command can be tested only here, because an option may come
  // before the command on the line.
  if (a->hits && a->command != "csv") return UsageError("--hits goes with csv only");
  if (a->large && a->command != "sheet") return UsageError("--large goes with sheet only");
  if (a->season_option && a->command != "season") {
    return UsageError("--pdf, --html and --csv go with season only");
  }
  if (a->scoring_option && a->command != "season" && a->command != "serve") {
    return UsageError("--points, --best and --alias go with season and serve only");
  }
  if (a->listen_option && a->command != "serve") return UsageError("--listen goes with serve only");
  if (!a->folder.board.empty() && a->command != "sheet") {
    return UsageError("--board goes with sheet only");
  }
  if (a->command == "serve" && optind < argc) {
    return UsageError("serve takes no FILE: it serves every results file of the folder");
  }
  if (a->open && a->command != "sheet" && a->command != "html" && a->command != "serve") {
    return UsageError("--open goes with sheet, html and serve only");
  }
  for (int i = optind; i < argc; ++i) a->files.push_back(argv[i]);
  // Carries the points and the best-of count only. Aliases are read later and go into rules, so a
  // user of folder.scoring who needs them has to copy rules again, as the serve branch of
  // RunResults does.
  a->folder.scoring = a->rules;
  return 0;
}

// Lists the results files of the current directory, which RunResults has already set to the
// contest folder. Names that give a negative number are passed over; a folder that cannot be
// opened gives an empty list, the same as one without results.
std::vector<std::string> EveryReport() {
  std::vector<std::pair<long, std::string>> found;
  if (DIR* d = ::opendir(".")) {
    while (const dirent* e = ::readdir(d)) {
      const long n = contest::ResultsFileNumber(e->d_name);
      if (n >= 0) found.emplace_back(n, e->d_name);
    }
    ::closedir(d);
  }
  // readdir promises no order. The pairs sort by number first and by name where two files have the
  // same number.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.second);
  return names;
}

// The file beside path with the given ending in place of ".txt" (or ".TXT"): the stem as it is,
// the ending in lower case.
std::string Beside(const std::string& path, const std::string& ending) {
  std::string base = path;
  // "ZOL0012.TXT" with "-hits.csv" gives "ZOL0012-hits.csv". A name without the ending is kept
  // whole, so "day1" with ".pdf" gives "day1.pdf".
  if (base.size() > 4 && ::strcasecmp(base.c_str() + base.size() - 4, ".txt") == 0) {
    base.resize(base.size() - 4);
  }
  return base + ending;
}

// The same file named twice (by any path) in a season.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode together identify a file, so "ZOL0001.txt", "./ZOL0001.txt" and a link to it
  // all compare equal. A path that stat cannot reach matches nothing.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Reports a failure itself, so callers only have to turn false into an exit status.
bool Save(const std::string& path, const std::string& bytes) {
  files::SaveFailure failure;
  if (files::SaveFile(path, bytes.data(), bytes.size(), &failure)) return true;
  std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, path.c_str(),
               std::strerror(failure.system_error));
  return false;
}

// Computes the standings once and gives them to the table and to each file asked for. A refusal
// returns before anything is printed or written. The table goes to stdout first, so it is shown
// even when a file then fails.
int WriteSeason(const Arguments& a, const std::vector<contest::SeasonContest>& contests) {
  const contest::SeasonStandings standings = ComputeSeason(contests, a.rules);
  if (!standings.refusal.empty()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, standings.refusal.c_str());
    return kExitRefused;
  }
  std::fputs(
      SeasonTextTable(standings,
                      a.folder.teams.empty()
                          ? std::vector<contest::TeamStanding>()
                          : contest::SeasonTeams(standings, a.folder.teams, a.folder.team_size),
                      a.folder.team_size)
          .c_str(),
      stdout);
  bool ok = true;
  // Save stands before "&& ok" in these lines so that it runs even after an earlier failure: with
  // Season.csv unwritable, Season.html is still tried, and the status still tells of the failure.
  if (a.csv) ok = Save("Season.csv", SeasonCsv(standings)) && ok;
  if (a.csv && !a.folder.teams.empty()) {
    ok = Save("Season-teams.csv",
              TeamsCsv(contest::SeasonTeams(standings, a.folder.teams, a.folder.team_size))) &&
         ok;
  }
  if (a.html) ok = Save("Season.html", SeasonHtml(standings, a.folder)) && ok;
  if (a.pdf) {
    std::string error;
    // The sheet is made before SaveSheet is entered, and both use the same error. When making it
    // fails, the bytes are empty and SaveSheet passes on the error already set.
    if (!SaveSheet(SeasonSheetPdf(standings, a.folder, &error), "Season.pdf", &error)) {
      std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
      ok = false;
    }
  }
  return ok ? 0 : kExitCannotWrite;
}

// A text file of lines the user writes (Event.txt, the teams and alias files): read whole,
// checked to be UTF-8 and handed to its parser. 0, or the exit status after saying why on
// stderr.
int ReadLinesFile(const std::string& path, const char* what,
                  const std::function<bool(const std::string&, contest::ReportProblem*)>& parse) {
  std::vector<uint8_t> bytes;
  int why = 0;
  // The size limit bounds what is read into memory when the user names a wrong, very large file.
  if (!files::ReadRegularFile(path, bytes, contest::kMaxReportBytes, &why)) {
    std::fprintf(stderr, "%s: cannot read %s %s: %s\n", kProgram, what, path.c_str(),
                 files::DescribeReadFailure(why).c_str());
    return kExitNoInput;
  }
  contest::ReportProblem problem;
  // Whatever parse fills in is reached through its captures; here only success, or the line and
  // reason of a failure, is seen.
  if (ParseUserText(std::string(bytes.begin(), bytes.end()), parse, &problem)) return 0;
  std::fprintf(stderr, "%s: %s:%d: %s\n", kProgram, path.c_str(), problem.line,
               problem.what.c_str());
  return kExitRefused;
}

// Event.txt of the folder, when there is one, under what the options give; 0 or the exit
// status (said on stderr).
int ReadEvent(contest::EventInfo* event) {
  const std::string path = files::ResolveFileName(contest::kEventFileName);
  // Event.txt is optional: without it the event is just what the options gave. Once it exists, a
  // failure to read or parse it stops the run.
  if (!files::FileExists(path)) return 0;
  contest::EventInfo from_file;
  const int code =
      ReadLinesFile(path, "the event file", [&from_file](const std::string& text, auto* problem) {
        return contest::ParseEventFile(text, &from_file, problem);
      });
  if (code != 0) return code;
  // Pairs each option's value with the file's, and only an empty one is filled. With --title given
  // and a file naming title and venue, the title stays the option's and the venue comes from the
  // file.
  for (auto [given, read] :
       {std::pair{&event->title, &from_file.title}, std::pair{&event->venue, &from_file.venue},
        std::pair{&event->director, &from_file.director},
        std::pair{&event->klass, &from_file.klass}}) {
    if (given->empty()) *given = *read;
  }
  return 0;
}

// The rules of the folder's Rules.dat, when it is there and whole.
std::optional<records::RulesRecord> ReadRulesFile() {
  std::vector<uint8_t> bytes;
  int why = 0;
  // DecodeRules receives a pointer without a length, so the size has to be checked first. A
  // missing, unreadable or short file gives no rules and no message, and the outputs are made
  // without them.
  if (!files::ReadRegularFile(files::ResolveFileName(records::kRulesFile), bytes,
                              contest::kMaxReportBytes, &why) ||
      bytes.size() < records::kRulesRecordSize) {
    return std::nullopt;
  }
  return records::DecodeRules(bytes.data());
}

// index.html: every contest page of the folder, newest first, and the season's page.
bool WriteIndex(const contest::EventInfo& event) {
  std::vector<std::pair<long, std::string>> pages;
  if (DIR* d = ::opendir(".")) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
        // The page name is tested as the results file it was made from: "ZOL0012.html" is asked
        // about as "ZOL0012.txt". Other HTML files give a negative number and are left out.
        const long n = contest::ResultsFileNumber(name.substr(0, name.size() - 5) + ".txt");
        if (n >= 0) pages.emplace_back(n, name);
      }
    }
    ::closedir(d);
  }
  // Sorting through reverse iterations leaves the highest number first.
  std::sort(pages.rbegin(), pages.rend());
  std::vector<IndexEntry> entries;
  for (const auto& [number, page] : pages) {
    const std::string stem = page.substr(0, page.size() - 5);
    contest::ReportProblem problem;
    const auto report = contest::ReadResultsReport(files::ResolveFileName(stem + ".txt"), &problem);
    // A page whose results file can no longer be read keeps its entry, with an empty text for the
    // date.
    entries.push_back({page, stem, report ? MarkedText(*report) : std::string()});
  }
  return Save("index.html", IndexHtml(entries, files::FileExists("Season.html"), event));
}

}  // namespace

bool ParseUserText(const std::string& text,
                   const std::function<bool(const std::string&, contest::ReportProblem*)>& parse,
                   contest::ReportProblem* problem) {
  const char* end = nullptr;
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
    *problem = {1 + static_cast<int>(std::count(text.data(), end, '\n')),
                "not UTF-8 text: save the file as UTF-8"};
    return false;
  }
  return parse(text, problem);
}

// Starts the viewer directly, without a shell, so spaces and quotes in the path need no escaping.
// Only a failure to start is reported; nothing waits for the viewer, and its own result does not
// change the exit status.
void Open(const std::string& path) {
  const char* const args[] = {"xdg-open", path.c_str(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(args), environ) !=
      0) {
    std::fprintf(stderr, "%s: cannot start xdg-open to show %s\n", kProgram, path.c_str());
  }
}

// Returns the process's exit status. serve may be empty in a program without a board, which makes
// the serve command a usage error.
int RunResults(int argc, char** argv, ServeCommand serve) {
  Arguments a;
  bool done = false;
  if (const int code = ParseArguments(argc, argv, &a, &done); code != 0 || done) return code;
  if (a.command == "serve" && !serve) return UsageError("this kstx-results has no board");
  std::string folder = a.dir.empty() ? std::string(".") : cmdline::ExpandHome(a.dir);
  // The absolute path has to be built before chdir, because getcwd would afterwards name the
  // contest folder itself: "club" given in /home/x is /home/x/club. getcwd allocates the buffer
  // here, hence the free.
  if (!folder.empty() && folder.front() != '/') {
    char* here = ::getcwd(nullptr, 0);
    if (here) folder = std::string(here) + "/" + folder;
    std::free(here);
  }
  if (!a.dir.empty() && ::chdir(cmdline::ExpandHome(a.dir).c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot work in the folder %s: %s\n", kProgram, a.dir.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // The board reads Event.txt itself, each time the folder changes.
  const contest::EventInfo given = a.folder.event;
  if (a.command != "serve") {
    if (const int code = ReadEvent(&a.folder.event); code != 0) return code;
  }
  // Read after the folder is entered, so a relative teams or alias name is looked up in the
  // contest folder and not where the program was started.
  if (!a.teams.empty()) {
    const int code =
        ReadLinesFile(a.teams, "the teams file", [&a](const std::string& text, auto* problem) {
          return contest::ParseTeams(text, &a.folder.teams, problem);
        });
    if (code != 0) return code;
  }
  a.folder.rules = ReadRulesFile();
  if (!a.alias.empty()) {
    const int code =
        ReadLinesFile(a.alias, "the alias file", [&a](const std::string& text, auto* problem) {
          return contest::ParseAliases(text, &a.rules, problem);
        });
    if (code != 0) return code;
  }
  // The board gets the event as the options gave it and the scoring with the aliases now read in.
  // Its return value is the exit status, and none of the report reading below takes place.
  if (a.command == "serve") {
    FolderInfo info = a.folder;
    info.event = given;
    info.scoring = a.rules;
    return serve({folder, a.listen, info, a.open});
  }
  if (a.files.empty()) {
    if (a.command == "season") {
      a.files = EveryReport();
      if (a.files.empty()) {
        std::fprintf(stderr, "%s: no results file (ZOL*.txt) in the folder\n", kProgram);
        return kExitNoInput;
      }
    } else {
      // Without a FILE, the counter file tells which report is the latest: a counter of 12 leads
      // to the name ResultsFileNameFor(12) gives.
      std::vector<uint8_t> counter;
      int why = 0;
      const std::string counter_file = files::ResolveFileName(contest::kCounterFileName);
      if (!files::ReadRegularFile(counter_file, counter, kMaxCounterBytes, &why)) {
        std::fprintf(stderr, "%s: no %s in the folder to name the latest results file: %s\n",
                     kProgram, contest::kCounterFileName, files::DescribeReadFailure(why).c_str());
        return kExitNoInput;
      }
      const std::optional<int16_t> number = files::ParseTextInteger(counter);
      if (!number) {
        std::fprintf(stderr,
                     "%s: %s does not hold the number of the latest results file (it holds "
                     "\"%s\"): name the results file to read\n",
                     kProgram, counter_file.c_str(), Shown(counter).c_str());
        return kExitRefused;
      }
      a.files.push_back(files::ResolveFileName(contest::ResultsFileNameFor(*number)));
    }
  } else {
    for (std::string& file : a.files) file = files::ResolveFileName(file);
  }

  // Every file is read first: a refused one leaves no output behind, of it or of the others.
  std::vector<contest::SeasonContest> reports;
  bool refused = false;
  for (const std::string& file : a.files) {
    contest::ReportProblem problem;
    auto report = contest::ReadResultsReport(file, &problem);
    if (!report) {
      std::fprintf(stderr, "%s: %s:%d: %s\n", kProgram, file.c_str(), problem.line,
                   problem.what.c_str());
      // Goes on to the next file, so that one run names every bad file and not just the first.
      refused = true;
      continue;
    }
    reports.push_back({contest::ReportStem(file), std::move(*report)});
  }
  if (refused) return kExitRefused;
  // Compares each file with those before it; three files make the pairs 1-0, 2-0 and 2-1. Only a
  // season needs this, since a contest counted twice would change its totals, while the other
  // commands would merely write the same output again.
  for (size_t i = 0; a.command == "season" && i < a.files.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (SameFile(a.files[i], a.files[j])) {
        std::fprintf(stderr, "%s: %s and %s are one file: a contest counts once\n", kProgram,
                     a.files[j].c_str(), a.files[i].c_str());
        return kExitRefused;
      }
    }
  }
  if (a.command == "season") {
    const int code = WriteSeason(a, reports);
    // The season loads fonts only for its PDF, so they are released only then.
    if (a.pdf) ReleaseSheetFonts();
    return code;
  }

  // A local object whose destructor releases the fonts on every way out of the loop, including the
  // early return after a failed save, and just once however many sheets were made.
  struct Release {
    bool sheet;
    ~Release() {
      if (sheet) ReleaseSheetFonts();
    }
  } release{a.command == "sheet"};
  // reports[i] belongs to a.files[i] because a refused file, which would leave a gap, has already
  // ended the run.
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::string& file = a.files[i];
    const contest::ResultsReport& report = reports[i].report;
    std::string out;
    bool ok = true;
    if (a.command == "csv") {
      out = Beside(file, a.hits ? "-hits.csv" : ".csv");
      ok = Save(out, a.hits ? HitsCsv(report) : ResultsCsv(report));
      if (ok && !a.hits && !a.folder.teams.empty()) {
        // The first name is printed here because out is about to become the teams file, which the
        // common printf below then names.
        std::printf("%s\n", out.c_str());
        out = Beside(file, "-teams.csv");
        ok = Save(out, TeamsCsv(contest::ContestTeams(report, a.folder.scoring, a.folder.teams,
                                                      a.folder.team_size)));
      }
    } else if (a.command == "html") {
      out = Beside(file, ".html");
      ok = Save(out, ResultsHtml(report, reports[i].name, a.folder));
    } else {
      out = Beside(file, a.large ? "-large.pdf" : ".pdf");
      std::string error;
      ok = SaveSheet(a.large ? LargeSheetPdf(report, reports[i].name, a.folder, &error)
                             : ResultsSheetPdf(report, reports[i].name, a.folder, &error),
                     out, &error);
      if (!ok) std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    }
    // Stops at the first output that cannot be written; files from earlier rounds stay, and their
    // names are already printed.
    if (!ok) return kExitCannotWrite;
    std::printf("%s\n", out.c_str());
    if (a.open) Open(out);
  }
  if (a.command == "html") {
    // Written once after the loop, when every page of this run is in place.
    if (!WriteIndex(a.folder.event)) return kExitCannotWrite;
    std::printf("index.html\n");
  }
  return 0;
}

}  // namespace results
