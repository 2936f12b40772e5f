// What the results board serves, rendered once each time the contest folder changes: a table of
// documents by request path. Nothing outside this table is ever served, and no request path
// reaches the file system.
//
// The folder is read with the results writers' own reader: a file it refuses is never shown.
// A refused or vanished file keeps what was last read of it, and the front page says what the
// board sees (a file that cannot be read, a folder that is gone).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "contest/results_report.h"
#include "contest/season.h"
#include "results/report_view.h"

namespace board {

struct Document {
  std::string type;  // the Content-Type
  std::string body;
  std::string download;  // the file name it is saved under (Content-Disposition), or empty
};

struct Site {
  // A digest of everything the pages show: it changes when, and only when, a page does. Pages
  // carry it, and the event stream sends it, so a page knows whether it is behind.
  std::string version;
  std::map<std::string, std::shared_ptr<const Document>> documents;  // by request path

  const Document* Find(const std::string& path) const;
};

struct BoardOptions {
  std::string folder;  // the contest folder
  // The event as given on the command line (Event.txt of the folder fills in the rest), the
  // teams and how the season is scored; Rules.dat is read from the folder.
  results::FolderInfo info;
  std::string address;  // the board's address for its QR code; empty for none
};

// The path of a pilot's page: "/pilot/" and the name in UTF-8, every byte but letters, digits
// and "-._~" written %XX, as a browser sends it back.
std::string PilotPath(const std::string& utf8_name);

// Reads the contest folder and renders the site, keeping what was good of the last reading.
class BoardFolder {
 public:
  explicit BoardFolder(BoardOptions options);
  ~BoardFolder();
  BoardFolder(const BoardFolder&) = delete;
  BoardFolder& operator=(const BoardFolder&) = delete;

  // Looks at the folder again and renders what changed.
  std::shared_ptr<const Site> Refresh();

 private:
  struct Contest;
  struct Cache;
  BoardOptions options_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace board
