#include "board/board_site.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/board_assets.h"
#include "contest/collection_journal.h"
#include "contest/event_file.h"
#include "contest/results_file.h"
#include "files/files.h"
#include "platform/cp437.h"
#include "records/settings.h"
#include "results/csv_export.h"
#include "results/html_page.h"
#include "results/pdf_sheet.h"
#include "results/qr_code.h"
#include "results/report_view.h"
#include "results/results_cli.h"

namespace board {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kCsv = "text/csv; charset=utf-8";
constexpr const char* kPdf = "application/pdf";

// The largest Event.txt read.
constexpr size_t kMaxEventBytes = 16 * 1024;
// A journal of 30 pilots is under 2 KB.
constexpr size_t kMaxJournalBytes = 64 * 1024;

using results::HtmlEscape;

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder == "." ? name : folder + "/" + name;
}

// What identifies a version of a file: a new file renamed into place is another inode, a file
// written over has another size or time.
struct Signature {
  ino_t inode = 0;
  off_t size = 0;
  long long modified_ns = 0;
  bool operator==(const Signature& o) const {
    return inode == o.inode && size == o.size && modified_ns == o.modified_ns;
  }
};

bool SignatureOf(const std::string& path, Signature* s) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  s->inode = st.st_ino;
  s->size = st.st_size;
  s->modified_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

std::shared_ptr<const Document> Doc(const char* type, std::string body, std::string download = {}) {
  return std::make_shared<const Document>(Document{type, std::move(body), std::move(download)});
}

// 64-bit FNV-1a, as hex.
std::string Digest(const std::string& bytes) {
  uint64_t h = 14695981039346656037ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

std::string TwoDigits(int n) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string UrlEncode(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The head every page of the board has: its own style and script, a slow reload without script.
std::string BoardHead(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         HtmlEscape(title) + "</title>\n" + std::string(kHeadLinks) +
         "<link rel=\"stylesheet\" href=\"/board.css\">\n</head>\n<body>\n";
}

// Style rules by class name: what the writers' pages say in style attributes, as the board's
// style sheet says it.
using StyleRules = std::map<std::string, std::string>;

// Each style="..." attribute of a page as a class of its own, whose rule (every declaration
// !important, as an attribute's would win) goes into rules.
std::string ClassesForStyles(const std::string& page, StyleRules* rules) {
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t attr = page.find(" style=\"", at);
    const size_t tag_end = attr == std::string::npos ? attr : page.find('>', attr);
    const size_t value_end = attr == std::string::npos ? attr : page.find('"', attr + 8);
    const size_t tag_start = attr == std::string::npos ? attr : page.rfind('<', attr);
    if (attr == std::string::npos || value_end == std::string::npos ||
        tag_end == std::string::npos || tag_start == std::string::npos || value_end > tag_end) {
      return out + page.substr(at);
    }
    const std::string value = page.substr(attr + 8, value_end - attr - 8);
    const std::string name = "i" + Digest(value).substr(0, 10);
    std::string rule;
    size_t from = 0;
    while (from < value.size()) {
      size_t end = value.find(';', from);
      if (end == std::string::npos) end = value.size();
      if (end > from) rule += value.substr(from, end - from) + " !important;";
      from = end + 1;
    }
    (*rules)[name] = rule;
    // The tag with the attribute left out, and the class added to its own or given.
    std::string tag = page.substr(tag_start, attr - tag_start) +
                      page.substr(value_end + 1, tag_end - value_end - 1);
    const size_t cls = tag.find(" class=\"");
    if (cls != std::string::npos) {
      tag.insert(cls + 8, name + " ");
    } else {
      tag += " class=\"" + name + "\"";
    }
    out += page.substr(at, tag_start - at) + tag;
    at = tag_end;
  }
}

std::string StyleSheetOf(const StyleRules& rules) {
  std::string out;
  for (const auto& [name, rule] : rules) out += "." + name + "{" + rule + "}\n";
  return out;
}

// A page of the results writers served by the board: its style sheet and the board's script
// linked in place of the inline style, and its style attributes as classes (the board allows no
// inline style or script), and a way back to the board.
std::string Served(const std::string& page, StyleRules* rules) {
  std::string out = ClassesForStyles(page, rules);
  const size_t from = out.find("<style>");
  const size_t to = out.find("</style>");
  if (from != std::string::npos && to != std::string::npos && to > from) {
    out.replace(from, to + 8 - from,
                std::string(kHeadLinks) + "<link rel=\"stylesheet\" href=\"/page.css\">");
  }
  const size_t body = out.find("<body>\n");
  if (body != std::string::npos)
    out.insert(body + 7, "<p class=\"nav\"><a href=\"/\">Results board</a></p>\n");
  return out;
}

// The style of the results writers' pages, as their pages have it inline.
std::string PageStyle(const std::string& page) {
  const size_t from = page.find("<style>");
  const size_t to = page.find("</style>");
  if (from == std::string::npos || to == std::string::npos || to < from) return {};
  return page.substr(from + 7, to - from - 7) + "p.nav{margin:0 0 .5em}\n";
}

}  // namespace

const Document* Site::Find(const std::string& path) const {
  const auto it = documents.find(path);
  return it == documents.end() ? nullptr : it->second.get();
}

std::string PilotPath(const std::string& utf8_name) {
  return "/pilot/" + UrlEncode(utf8_name);
}

struct BoardFolder::Contest {
  long number = 0;
  std::string stem;  // "ZOL0004"
  Signature signature;
  contest::ResultsReport report;
  std::shared_ptr<const Document> page, csv, pdf;
  StyleRules styles;  // of its page
};

struct BoardFolder::Cache {
  std::map<long, Contest> contests;  // the last good reading of each file, by number
  std::string folder_key;            // the event and rules the pages were made with
  std::string season_csv;            // the season the season's sheet was made of
  std::shared_ptr<const Document> season_pdf;
  std::shared_ptr<const Document> qr;
  std::map<long, std::pair<Signature, std::string>> refused;  // files refused, and what was said
  std::string page_style;                                     // the style of the writers' pages
};

BoardFolder::BoardFolder(BoardOptions options)
    : options_(std::move(options)), cache_(std::make_unique<Cache>()) {
  if (const auto code = results::EncodeQr(options_.address))
    cache_->qr = Doc("image/svg+xml", results::QrSvg(*code));
  cache_->page_style = PageStyle(results::ResultsHtml(contest::ResultsReport{}, ""));
}

BoardFolder::~BoardFolder() = default;

namespace {

// The ranking of a contest as the board shows it, each name linking to the pilot's page.
std::string RankingTable(const contest::ResultsReport& r,
                         const std::map<std::string, std::string>& pilot_paths,
                         const contest::SeasonRules& rules) {
  if (r.pilots.empty()) return "<p>No pilot was ranked: every unit was omitted.</p>\n";
  std::string out =
      "<table class=\"ranking\">\n<tr><th>Place</th><th class=\"name\">Pilot</th>"
      "<th>Hits made</th><th>Hits against</th></tr>\n";
  for (const contest::ReportPilot& p : r.pilots) {
    const std::string name = platform::Cp437ToUtf8(p.name);
    std::string key = contest::SeasonNameKey(name);
    if (const auto alias = rules.aliases.find(key); alias != rules.aliases.end())
      key = contest::SeasonNameKey(alias->second);
    const auto path = pilot_paths.find(key);
    const std::string shown = HtmlEscape(name);
    out +=
        "<tr><td>" + std::to_string(p.place) + "</td><td class=\"name\">" +
        (path == pilot_paths.end() ? shown : "<a href=\"" + path->second + "\">" + shown + "</a>") +
        "</td><td>" + std::to_string(p.hits_made) + "</td><td>" + std::to_string(p.hits_against) +
        "</td></tr>\n";
  }
  return out + "</table>\n";
}

std::string ContestPath(long number) {
  return "/contest/" + std::to_string(number);
}

std::string DownloadLinks(const std::string& path) {
  return "<a href=\"" + path + ".csv\">CSV</a> \u00b7 <a href=\"" + path + ".pdf\">PDF</a>";
}

// The pilot's contests and his line of the season.
std::string PilotPage(const contest::SeasonPilot& p, const contest::SeasonStandings& s,
                      const std::vector<long>& numbers) {
  std::string body = "<main>\n<p class=\"nav\"><a href=\"/\">Results board</a></p>\n<h1>" +
                     HtmlEscape(p.name) + "</h1>\n<p class=\"state\">Season: place " +
                     std::to_string(p.place) + " of " + std::to_string(s.pilots.size()) + ", " +
                     std::to_string(p.total) + " points (<a href=\"/season\">standings</a>)</p>\n";
  body +=
      "<table class=\"ranking\">\n<tr><th class=\"name\">Contest</th><th>Place</th>"
      "<th>Points</th></tr>\n";
  for (size_t c = 0; c < p.results.size() && c < numbers.size(); ++c) {
    const contest::SeasonResult& r = p.results[c];
    if (!r.flew) continue;
    const std::string points = std::to_string(r.points);
    body += "<tr><td class=\"name\"><a href=\"" + ContestPath(numbers[c]) + "\">" +
            HtmlEscape(s.contests[c].name) + "</a></td><td>" + std::to_string(r.place) +
            "</td><td>" + (r.counted ? points : "(" + points + ")") + "</td></tr>\n";
  }
  body += "</table>\n";
  const bool dropped =
      std::any_of(p.results.begin(), p.results.end(),
                  [](const contest::SeasonResult& r) { return r.flew && !r.counted; });
  if (dropped)
    body += "<p class=\"small\">Points in brackets do not count in the season's total.</p>\n";
  return BoardHead(p.name) + body + "</main>\n</body>\n</html>\n";
}

}  // namespace

std::shared_ptr<const Site> BoardFolder::Refresh() {
  Cache& c = *cache_;
  const std::string& folder = options_.folder;
  std::vector<std::string> notices;

  // The event and the rules as the folder has them now; the pages are made again when they
  // change.
  results::FolderInfo info = options_.info;
  info.board = options_.address;
  std::vector<uint8_t> bytes;
  int why = 0;
  if (files::ReadRegularFile(Join(folder, contest::kEventFileName), bytes, kMaxEventBytes, &why)) {
    contest::EventInfo from_file;
    contest::ReportProblem problem;
    if (results::ParseUserText(
            std::string(bytes.begin(), bytes.end()),
            [&from_file](const std::string& text, contest::ReportProblem* p) {
              return contest::ParseEventFile(text, &from_file, p);
            },
            &problem)) {
      for (auto [given, read] : {std::pair{&info.event.title, &from_file.title},
                                 std::pair{&info.event.venue, &from_file.venue},
                                 std::pair{&info.event.director, &from_file.director},
                                 std::pair{&info.event.klass, &from_file.klass}}) {
        if (given->empty()) *given = *read;
      }
    } else {
      notices.push_back(std::string(contest::kEventFileName) + " cannot be read (line " +
                        std::to_string(problem.line) + ": " + problem.what + ").");
    }
  }
  std::string rules_bytes;
  if (files::ReadRegularFile(Join(folder, records::kRulesFile), bytes, 64, &why) &&
      bytes.size() >= records::kRulesRecordSize) {
    info.rules = records::DecodeRules(bytes.data());
    rules_bytes.assign(bytes.begin(), bytes.begin() + records::kRulesRecordSize);
  }
  const std::string folder_key = contest::EventLine(info.event) + '\n' + rules_bytes;
  if (folder_key != c.folder_key) {
    c.folder_key = folder_key;
    c.contests.clear();
    c.refused.clear();
    c.season_pdf.reset();
  }

  // The folder's results files, each read again only when it changed.
  if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
    std::map<long, std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const long n = contest::ResultsFileNumber(e->d_name);
      if (n >= 0 && !names.count(n)) names[n] = e->d_name;
    }
    ::closedir(d);
    for (auto it = c.contests.begin(); it != c.contests.end();)
      it = names.count(it->first) ? std::next(it) : c.contests.erase(it);
    for (auto it = c.refused.begin(); it != c.refused.end();)
      it = names.count(it->first) ? std::next(it) : c.refused.erase(it);
    for (const auto& [number, name] : names) {
      const std::string path = Join(folder, name);
      Signature signature;
      if (!SignatureOf(path, &signature)) continue;
      const auto known = c.contests.find(number);
      if (known != c.contests.end() && known->second.signature == signature) continue;
      if (const auto refused = c.refused.find(number);
          refused != c.refused.end() && refused->second.first == signature) {
        notices.push_back(refused->second.second);
        continue;
      }
      contest::ReportProblem problem;
      auto report = contest::ReadResultsReport(path, &problem);
      if (!report) {
        const std::string notice =
            name + " cannot be read (line " + std::to_string(problem.line) + ": " + problem.what +
            "): " +
            (known != c.contests.end() ? "the board shows the last good reading of it."
                                       : "the board leaves it out.");
        c.refused[number] = {signature, notice};
        notices.push_back(notice);
        continue;
      }
      c.refused.erase(number);
      Contest k;
      k.number = number;
      k.stem = contest::ReportStem(name);
      k.signature = signature;
      k.report = std::move(*report);
      k.page = Doc(kHtml, Served(results::ResultsHtml(k.report, k.stem, info), &k.styles));
      k.csv = Doc(kCsv, results::ResultsCsv(k.report), k.stem + ".csv");
      std::string error;
      k.pdf = Doc(kPdf, results::ResultsSheetPdf(k.report, k.stem, info, &error), k.stem + ".pdf");
      if (!error.empty()) std::fprintf(stderr, "kstx-results: %s\n", error.c_str());
      c.contests[number] = std::move(k);
    }
  } else {
    notices.push_back("The folder " + (folder.empty() ? std::string(".") : folder) +
                      " cannot be read (" + std::strerror(errno) +
                      "): the board shows what it read last.");
  }

  auto site = std::make_shared<Site>();
  auto& docs = site->documents;

  // The season, and each pilot's page.
  std::vector<contest::SeasonContest> season_input;
  std::vector<long> numbers;
  for (const auto& [number, k] : c.contests) {
    season_input.push_back({k.stem, k.report});
    numbers.push_back(number);
  }
  const contest::SeasonStandings standings = contest::ComputeSeason(season_input, info.scoring);
  const bool season_ranked = standings.refusal.empty();
  StyleRules styles;
  if (season_ranked) {
    const std::string season_csv = results::SeasonCsv(standings);
    if (!c.season_pdf || season_csv != c.season_csv) {
      c.season_csv = season_csv;
      std::string error;
      c.season_pdf = Doc(kPdf, results::SeasonSheetPdf(standings, info, &error), "Season.pdf");
      if (!error.empty()) std::fprintf(stderr, "kstx-results: %s\n", error.c_str());
    }
    docs["/season"] = Doc(kHtml, Served(results::SeasonHtml(standings, info), &styles));
    docs["/season.csv"] = Doc(kCsv, season_csv, "Season.csv");
    docs["/season.pdf"] = c.season_pdf;
  } else {
    const std::string says = "The season cannot be ranked: " + standings.refusal;
    notices.push_back(says);
    docs["/season"] =
        Doc(kHtml, BoardHead("Season standings") +
                       "<main>\n<p class=\"nav\"><a href=\"/\">Results board</a></p>\n"
                       "<h1>Season standings</h1>\n<p class=\"notice\">" +
                       HtmlEscape(says) + "</p>\n</main>\n</body>\n</html>\n");
  }
  std::map<std::string, std::string> pilot_paths;  // by SeasonNameKey
  for (const contest::SeasonPilot& p : standings.pilots) {
    const std::string path = PilotPath(p.name);
    if (docs.count(path)) continue;
    pilot_paths[contest::SeasonNameKey(p.name)] = path;
    docs[path] = Doc(kHtml, PilotPage(p, standings, numbers));
  }
  for (const auto& [number, k] : c.contests) {
    styles.insert(k.styles.begin(), k.styles.end());
    const std::string path = ContestPath(number);
    docs[path] = k.page;
    docs[path + ".csv"] = k.csv;
    docs[path + ".pdf"] = k.pdf;
  }

  // The front page.
  const Contest* latest = c.contests.empty() ? nullptr : &c.contests.rbegin()->second;
  std::string state;
  std::vector<uint8_t> journal_bytes;
  why = 0;
  if (files::ReadRegularFile(Join(folder, contest::kJournalFileName), journal_bytes,
                             kMaxJournalBytes, &why)) {
    const contest::CollectionJournal j = contest::DecodeCollectionJournal(journal_bytes);
    if (j.State == contest::CollectionJournal::Status::Damaged) {
      state = "a collection's journal is in the folder but cannot be read: " + j.Problem;
    } else {
      state = "collection in progress: " + std::to_string(j.NextPilot() - 1) + " of " +
              std::to_string(j.PilotCount) + " collected";
    }
  } else if (why != ENOENT) {
    state = "a collection's journal is in the folder but cannot be read: " +
            files::DescribeReadFailure(why);
  } else if (latest) {
    state = "results of " + latest->stem + ", " + std::to_string(latest->report.hour) + ":" +
            TwoDigits(latest->report.minute);
  } else {
    state = "no results yet";
  }
  const std::string title = info.event.title.empty() ? "Results board" : info.event.title;
  std::string body = "<main>\n<h1>" + HtmlEscape(title) + "</h1>\n";
  if (!info.event.Empty() && contest::EventLine(info.event) != info.event.title)
    body += "<p class=\"when\">" + HtmlEscape(contest::EventLine(info.event)) + "</p>\n";
  body += "<p class=\"state\">" + HtmlEscape(state) + "</p>\n";
  for (const std::string& n : notices) body += "<p class=\"notice\">" + HtmlEscape(n) + "</p>\n";
  if (latest) {
    const std::string path = ContestPath(latest->number);
    body += "<h2>Results of " + HtmlEscape(latest->stem) + "</h2>\n<p class=\"when\">" +
            HtmlEscape(results::MarkedText(latest->report)) + "</p>\n" +
            RankingTable(latest->report, pilot_paths, info.scoring) +
            "<p class=\"links\"><a href=\"" + path + "\">Hit matrix and chart</a> \u00b7 " +
            DownloadLinks(path) + "</p>\n";
  }
  body += "<h2>Season</h2>\n<p class=\"links\"><a href=\"/season\">Season standings</a> (" +
          std::to_string(c.contests.size()) + (c.contests.size() == 1 ? " contest" : " contests") +
          ")" + (season_ranked ? " \u00b7 " + DownloadLinks("/season") : std::string()) + "</p>\n";
  if (c.contests.size() > 1) {
    body += "<h2>Earlier contests</h2>\n<ul class=\"contests\">\n";
    for (auto it = std::next(c.contests.rbegin()); it != c.contests.rend(); ++it) {
      body += "<li><a href=\"" + ContestPath(it->first) + "\">" + HtmlEscape(it->second.stem) +
              "</a> " + HtmlEscape(results::MarkedText(it->second.report)) + "</li>\n";
    }
    body += "</ul>\n";
  }
  if (c.qr) {
    body +=
        "<figure class=\"qr\"><img src=\"/qr.svg\" alt=\"QR code of this board's address\" "
        "width=\"200\" height=\"200\"><figcaption>" +
        HtmlEscape(options_.address) + "</figcaption></figure>\n";
    docs["/qr.svg"] = c.qr;
  }
  docs["/"] = Doc(kHtml, BoardHead(title) + body + "</main>\n</body>\n</html>\n");

  // The version: a digest of every page and table, carried by each page's body.
  std::string all;
  for (const auto& [path, doc] : docs) {
    if (doc->type != kPdf) all += path + '\n' + doc->body;
  }
  site->version = Digest(all);
  for (auto& [path, doc] : docs) {
    if (doc->type != kHtml) continue;
    Document d = *doc;
    const size_t at = d.body.find("<body>");
    if (at != std::string::npos)
      d.body.replace(at, 6, "<body data-version=\"" + site->version + "\">");
    doc = std::make_shared<const Document>(std::move(d));
  }
  docs["/board.js"] = Doc("text/javascript; charset=utf-8", kBoardScript);
  docs["/board.css"] = Doc("text/css; charset=utf-8", kBoardStyle);
  docs["/page.css"] = Doc("text/css; charset=utf-8", c.page_style + StyleSheetOf(styles));
  return site;
}

}  // namespace board
