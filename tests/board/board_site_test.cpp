// The board's site rendered from a contest folder: what it lists, what it says of the folder,
// and that a file the reader refuses never shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "board/board_site.h"
#include "contest/collection_journal.h"
#include "results/csv_export.h"
#include "support/program_run.h"

namespace {

using kstx_test::ReadFile;
using kstx_test::WriteFile;

std::string Example() {
  return ReadFile(kstx_test::SourceDir() + "/docs/example_results.txt");
}

// The example report with one name put for another of the same length (the columns stay).
std::string Renamed(const std::string& from, const std::string& to) {
  std::string text = Example();
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A file written whole and renamed into place, as kstx saves one.
void Put(const std::string& path, const std::string& bytes) {
  WriteFile(path + ".new", bytes);
  std::filesystem::rename(path + ".new", path);
}

class BoardSite : public ::testing::Test {
 protected:
  std::string dir = kstx_test::TempFolder() + "/contest";
  void SetUp() override { std::filesystem::create_directory(dir); }
  board::BoardFolder Folder(const std::string& address = "") {
    board::BoardOptions o;
    o.folder = dir;
    o.address = address;
    return board::BoardFolder(o);
  }
  static std::string Body(const board::Site& site, const std::string& path) {
    const board::Document* d = site.Find(path);
    return d ? d->body : "(not listed: " + path + ")";
  }
};

TEST_F(BoardSite, ListsEachContestItsTablesAndThePilots) {
  Put(dir + "/ZOL0001.txt", Example());
  Put(dir + "/ZOL0002.txt", Renamed("Alice", "Agnes"));
  Put(dir + "/TFile.num", "2\r\n");
  auto folder = Folder("http://192.0.2.1:8080/");
  const auto site = folder.Refresh();
  for (const char* path :
       {"/", "/season", "/season.csv", "/season.pdf", "/contest/1", "/contest/1.csv",
        "/contest/1.pdf", "/contest/2", "/contest/2.csv", "/contest/2.pdf", "/pilot/Alice",
        "/pilot/Agnes", "/pilot/Bruno", "/board.js", "/board.css", "/page.css", "/qr.svg"}) {
    EXPECT_NE(site->Find(path), nullptr) << path;
  }
  // Only what the board renders: the folder's own files are not among its names.
  for (const char* path : {"/ZOL0001.txt", "/TFile.num", "/contest/3", "/contest/01", "/pilot/"})
    EXPECT_EQ(site->Find(path), nullptr) << path;
  const std::string front = Body(*site, "/");
  EXPECT_NE(front.find("results of ZOL0002, 10:30"), std::string::npos) << front;
  EXPECT_NE(front.find("<a href=\"/pilot/Agnes\">Agnes</a>"), std::string::npos) << front;
  EXPECT_NE(front.find("<a href=\"/contest/1\">ZOL0001</a>"), std::string::npos) << front;
  EXPECT_NE(front.find("<img src=\"/qr.svg\""), std::string::npos);
  EXPECT_EQ(front.find("<script>"), std::string::npos) << "no inline script";
  // The board's policy allows no inline style: the page's style attributes are classes of its
  // style sheet.
  for (const char* path : {"/", "/season", "/contest/1", "/pilot/Alice"}) {
    EXPECT_EQ(Body(*site, path).find("<style>"), std::string::npos) << path;
    EXPECT_EQ(Body(*site, path).find(" style=\""), std::string::npos) << path;
  }
  const std::string page = Body(*site, "/contest/1");
  const size_t cls = page.find("<td class=\"i");
  ASSERT_NE(cls, std::string::npos) << page;
  const std::string name = page.substr(cls + 11, 11);
  EXPECT_NE(Body(*site, "/page.css").find("." + name + "{background:#"), std::string::npos)
      << name << " in " << Body(*site, "/page.css");
  EXPECT_EQ(site->Find("/contest/2.pdf")->body.rfind("%PDF-", 0), 0u);
  EXPECT_EQ(site->Find("/contest/2.pdf")->download, "ZOL0002.pdf");
  EXPECT_EQ(site->Find("/season.csv")->type, "text/csv; charset=utf-8");
  EXPECT_NE(Body(*site, "/pilot/Alice").find("<a href=\"/contest/1\">ZOL0001</a>"),
            std::string::npos);
  EXPECT_EQ(Body(*site, "/pilot/Alice").find("/contest/2\""), std::string::npos)
      << "Alice flew only the first";
}

TEST_F(BoardSite, VersionChangesWithWhatThePagesShowOnly) {
  Put(dir + "/ZOL0001.txt", Example());
  auto folder = Folder();
  const auto first = folder.Refresh();
  EXPECT_EQ(folder.Refresh()->version, first->version) << "nothing changed";
  WriteFile(dir + "/Active.zol", "something the board does not show");
  EXPECT_EQ(folder.Refresh()->version, first->version);
  Put(dir + "/ZOL0002.txt", Renamed("Alice", "Alma "));
  const auto second = folder.Refresh();
  EXPECT_NE(second->version, first->version);
  EXPECT_NE(Body(*second, "/").find("data-version=\"" + second->version + "\""), std::string::npos);
}

// A copy of a contest under another number counts once: the season is not ranked, and the board
// says why; the contests themselves are still shown.
TEST_F(BoardSite, ASeasonThatCannotBeRankedIsSaidSo) {
  Put(dir + "/ZOL0001.txt", Example());
  Put(dir + "/ZOL0002.txt", Example());
  auto folder = Folder();
  const auto site = folder.Refresh();
  EXPECT_NE(Body(*site, "/").find("The season cannot be ranked: "), std::string::npos)
      << Body(*site, "/");
  EXPECT_NE(Body(*site, "/season").find("The season cannot be ranked: "), std::string::npos);
  EXPECT_EQ(site->Find("/season.csv"), nullptr);
  EXPECT_NE(site->Find("/contest/2"), nullptr);
}

// Event.txt is read again at each change: its title heads the board, a file the reader refuses
// is said so and the board goes on without it.
TEST_F(BoardSite, TheEventFileAsTheFolderHasIt) {
  Put(dir + "/ZOL0001.txt", Example());
  auto folder = Folder();
  const struct {
    const char* name;
    std::string text;
    const char* says;
  } cases[] = {
      {"a title", "title = Spring Cup\nvenue = Long Field\n", "<h1>Spring Cup</h1>"},
      {"an unknown key", "title = Spring Cup\ncolour = red\n", "Event.txt cannot be read (line 2"},
      {"not UTF-8", "title = Caf\xe9 Cup\n", "Event.txt cannot be read (line 1: not UTF-8"},
      {"none", "", "<h1>Results board</h1>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.text.empty()) {
      std::filesystem::remove(dir + "/Event.txt");
    } else {
      Put(dir + "/Event.txt", c.text);
    }
    const auto site = folder.Refresh();
    EXPECT_NE(Body(*site, "/").find(c.says), std::string::npos) << Body(*site, "/");
    EXPECT_NE(Body(*site, "/").find(">Alice</a>"), std::string::npos);
  }
}

TEST_F(BoardSite, NamesAreEscapedOnEveryPage) {
  Put(dir + "/ZOL0001.txt", Renamed("Alice", "<i>&'"));
  auto folder = Folder();
  const auto site = folder.Refresh();
  EXPECT_NE(site->Find("/pilot/%3Ci%3E%26%27"), nullptr);
  for (const char* path : {"/", "/season", "/contest/1", "/pilot/%3Ci%3E%26%27"}) {
    const std::string body = Body(*site, path);
    EXPECT_EQ(body.find("<i>"), std::string::npos) << path;
    EXPECT_NE(body.find("&lt;i&gt;&amp;&#39;"), std::string::npos) << path;
  }
}

// A file the reader refuses is never shown: a file written over keeps its last good reading, a
// new one is left out, and the front page says which and why.
TEST_F(BoardSite, RefusedFilesKeepTheLastGoodState) {
  Put(dir + "/ZOL0001.txt", Example());
  auto folder = Folder();
  folder.Refresh();
  const std::string example = Example();
  struct Case {
    const char* name;
    std::string file, bytes, says;
  } cases[] = {
      {"half written over", "ZOL0001.txt", example.substr(0, example.size() / 2),
       "ZOL0001.txt cannot be read (line "},
      {"garbage over", "ZOL0001.txt", "not a results file\r\n",
       "ZOL0001.txt cannot be read (line 1"},
      {"a new file half written", "ZOL0002.txt", example.substr(0, 300),
       "ZOL0002.txt cannot be read (line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir + "/" + c.file, c.bytes);
    const auto site = folder.Refresh();
    const std::string front = Body(*site, "/");
    EXPECT_NE(front.find(c.says), std::string::npos) << front;
    EXPECT_NE(front.find("results of ZOL0001"), std::string::npos) << front;
    EXPECT_NE(front.find(">Alice</a>"), std::string::npos);
    EXPECT_EQ(site->Find("/contest/2"), nullptr);
    EXPECT_NE(site->Find("/contest/1"), nullptr);
    Put(dir + "/ZOL0001.txt", example);
    std::filesystem::remove(dir + "/ZOL0002.txt");
  }
  const std::string front = Body(*folder.Refresh(), "/");
  EXPECT_EQ(front.find("cannot be read"), std::string::npos) << "good again: " << front;
}

TEST_F(BoardSite, AFolderThatGoesAndComesBack) {
  Put(dir + "/ZOL0001.txt", Example());
  auto folder = Folder();
  folder.Refresh();
  std::filesystem::remove_all(dir);
  auto site = folder.Refresh();
  EXPECT_NE(Body(*site, "/").find("cannot be read (No such file or directory)"), std::string::npos)
      << Body(*site, "/");
  EXPECT_NE(Body(*site, "/").find(">Alice</a>"), std::string::npos) << "the last good state";
  EXPECT_NE(site->Find("/contest/1.pdf"), nullptr);
  std::filesystem::create_directory(dir);
  Put(dir + "/ZOL0001.txt", Renamed("Alice", "Alina"));
  site = folder.Refresh();
  EXPECT_EQ(Body(*site, "/").find("cannot be read"), std::string::npos);
  EXPECT_NE(Body(*site, "/").find(">Alina</a>"), std::string::npos);
}

// While a collection's journal is there the board says how far it is; a journal it cannot
// read is said so; when it goes, the contest's results are the state.
TEST_F(BoardSite, TheCollectionsJournalComesAndGoes) {
  Put(dir + "/ZOL0001.txt", Example());
  auto folder = Folder();
  std::vector<uint8_t> journal = contest::JournalStartRecord(5, 6, 30, 0x12345678u);
  std::array<uint8_t, 32> table{};
  for (int16_t p = 1; p <= 12; ++p) {
    for (const auto& r :
         {contest::JournalDownloadedRecord(p, 40, table), contest::JournalPassedRecord(p)})
      journal.insert(journal.end(), r.begin(), r.end());
  }
  const std::string jnl = dir + "/" + contest::kJournalFileName;
  struct Case {
    const char* name;
    std::string bytes;  // empty: no journal
    const char* says;
  } cases[] = {
      {"under way", std::string(journal.begin(), journal.end()),
       "collection in progress: 12 of 30 collected"},
      {"damaged", "\x01\x02garbage",
       "a collection&#39;s journal is in the folder but cannot be read"},
      {"gone", "", "results of ZOL0001, 10:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes.empty()) {
      std::filesystem::remove(jnl);
    } else {
      WriteFile(jnl, c.bytes);
    }
    const std::string front = Body(*folder.Refresh(), "/");
    EXPECT_NE(front.find(c.says), std::string::npos) << front;
    EXPECT_NE(front.find(">Alice</a>"), std::string::npos) << "the last results stay";
  }
}

}  // namespace
