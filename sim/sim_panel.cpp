/*
 * Keeps a pixel image of the units folder and turns mouse input into work on it. A scan builds the
 * row list, and Draw turns rows, scroll position and status text into pixels; HitTest reads clicks
 * back through the same layout constants, so the two must change together. Refresh is the periodic
 * entry: it decides from the watch or the clock whether to scan, and draws only when something
 * went stale. Two flags carry the state: stale_ means the model is ahead of the pixels, dirty_
 * that the pixels are ahead of what Refresh has reported.
 */
#include "sim/sim_panel.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "records/unit_map.h"
#include "surface/graphics.h"

namespace sim {
namespace {

// Colours, 0xRRGGBB.
constexpr uint32_t kBackground = 0xE4E4E4;
constexpr uint32_t kEdge = 0x404040;
constexpr uint32_t kHeader = 0x23335F;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kDim = 0x555555;
constexpr uint32_t kRule = 0xB4B4B4;
constexpr uint32_t kPluggedBack = 0x1F7A3A;
constexpr uint32_t kUnusable = 0xA00000;
constexpr uint32_t kButtonFace = 0xF8F8F8;
constexpr uint32_t kDisabled = 0xA0A0A0;

constexpr int kMargin = 6;
constexpr int kTextX = 8;
// (200 - 2 * 8) / 8 = 23 characters. Names, pilot names and status lines are all cut or wrapped to
// this.
constexpr int kCells = (SimPanel::kWidth - 2 * kTextX) / 8;  // characters on a line
constexpr int kArrowSize = 16;
// The up arrow covers x 160 to 175 and the down arrow 180 to 195, which leaves four dead pixels
// between them.
constexpr int kArrowUpX = SimPanel::kWidth - 2 * kArrowSize - 8;
constexpr int kArrowDownX = SimPanel::kWidth - kArrowSize - 4;
constexpr int kArrowY = 3;

// Compares every field of Row. Rescan reports a change through this, so a field added to Row but
// not here could change without the panel being redrawn.
bool SameRow(const SimPanel::Row& a, const SimPanel::Row& b) {
  return a.name == b.name && a.usable == b.usable && a.size == b.size && a.number == b.number &&
         a.ident == b.ident && a.named == b.named && a.pilot == b.pilot && a.plugged == b.plugged;
}

// What the folder holds that the panel shows: every unit image, fault file and the plugged
// file, each with its size, time and file number (a file written through a rename gets a new
// one). A missing folder has the empty signature. *recent tells whether a file was written
// within the last kSettleSeconds: file times are kept coarsely, so a second write soon after
// the first (the port stores a unit's image in place) may leave the signature as it was.
constexpr time_t kSettleSeconds = 2;

std::string FolderSignature(const std::string& dir, bool* recent) {
  *recent = false;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::string();
  // Wall-clock time, because file times are wall-clock times. It is taken before the entries are
  // read, so a file written during the loop still counts as recent.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::vector<std::string> entries;
  const int fd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "plugged" && !EndsWith(name, ".unit") && !EndsWith(name, ".fault")) continue;
    struct stat st {};
    // A file that vanished between readdir and here is left out, as if it had gone before the
    // listing.
    if (::fstatat(fd, e->d_name, &st, 0) != 0) continue;
    if (st.st_mtim.tv_sec >= now.tv_sec - kSettleSeconds) *recent = true;
    entries.push_back(name + ' ' + std::to_string(st.st_size) + ' ' +
                      std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) +
                      ' ' + std::to_string(st.st_ino));
  }
  ::closedir(d);
  // readdir promises no order, and the same folder must give the same text each time.
  std::sort(entries.begin(), entries.end());
  // The fixed first line keeps an existing folder without matching files apart from a missing one,
  // whose signature is empty.
  std::string s = "folder\n";
  for (const std::string& e : entries) s += e + '\n';
  return s;
}

uint64_t SteadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Cuts a text to the cells available, marking the cut with '~'.
std::string Fit(const std::string& text, int cells) {
  if (static_cast<int>(text.size()) <= cells) return text;
  // One cell goes to the mark: "ABCDEF" in 4 cells becomes "ABC~".
  return text.substr(0, static_cast<size_t>(std::max(0, cells - 1))) + "~";
}

// Splits a message into lines of at most `cells` characters, at spaces where it can.
std::vector<std::string> Wrap(const std::string& text, int cells, int max_lines) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (!rest.empty() && static_cast<int>(lines.size()) < max_lines) {
    if (static_cast<int>(rest.size()) <= cells) {
      lines.push_back(rest);
      rest.clear();
      break;
    }
    // The search starts at index `cells`, one past the last character that fits, so a word ending
    // exactly at the edge stays whole: "plugged in UNIT1" at 10 cells gives "plugged in" and
    // "UNIT1".
    size_t cut = rest.rfind(' ', static_cast<size_t>(cells));
    // With no space to break at, or only one at the very start, the line is cut hard at full
    // width. This also keeps cut above 0, so that the loop moves on.
    if (cut == std::string::npos || cut == 0) cut = static_cast<size_t>(cells);
    lines.push_back(rest.substr(0, cut));
    rest = rest.substr(cut);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  // Text is left over after max_lines, so the last line gets the '~'. Fit makes room for it when
  // that line is already full.
  if (!rest.empty() && !lines.empty()) lines.back() = Fit(lines.back() + "~", cells);
  return lines;
}

}  // namespace

// Builds the text from totals over all flights, then adds a sentence for the plugged unit if it is
// among them. Two flights with 1 shot and 3 hits under seed 7 give "Seed 7: 2 units flew, 1 shot
// fired, 3 hits made."
std::string RoundMessage(const std::vector<Flight>& flights, const std::string& plugged,
                         uint64_t seed) {
  const std::string seed_text = "Seed " + std::to_string(seed) + ": ";
  if (flights.empty()) return seed_text + "no unit flew (ident 1 to 30 flies).";
  int shots = 0, hits = 0, continuous = 0;
  const Flight* mine = nullptr;
  for (const Flight& f : flights) {
    shots += f.shots;
    hits += f.hits_made;
    continuous += f.continuous;
    if (f.name == plugged) mine = &f;
  }
  auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string text =
      seed_text + count(static_cast<int>(flights.size()), "unit flew", "units flew") + ", " +
      count(shots, "shot", "shots") + " fired, " + count(hits, "hit", "hits") + " made";
  if (continuous > 0) text += ", " + std::to_string(continuous) + " in continuous fire";
  text += ".";
  if (mine) {
    text +=
        " " + mine->name + " (plugged in): " +
        (mine->continuous ? std::string("continuous fire") : count(mine->shots, "shot", "shots")) +
        ", " + count(mine->hits_made, "hit", "hits") + " made.";
  }
  return text;
}

// The odd multiplier gives each counter value a different product, so two calls within one clock
// tick still mix differently. The remainder keeps the seed to nine digits at most, short enough to
// read off the panel.
uint64_t FreshRoundSeed() {
  static std::atomic<uint64_t> counter{0};
  const auto now =
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const uint64_t mixed =
      now ^ (static_cast<uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ULL);
  return mixed % 1000000000ULL;
}

SimPanel::SimPanel(std::string dir, Clock clock, SeedSource seeds, bool watch)
    : folder_(std::move(dir)),
      clock_(clock ? std::move(clock) : Clock(SteadyMs)),
      seeds_(seeds ? std::move(seeds) : SeedSource(FreshRoundSeed)),
      pixels_(static_cast<size_t>(kWidth * kHeight), kBackground),
      watch_wanted_(watch) {
  // The order matters. The watch starts before the first scan, so a change made in between arrives
  // as an event instead of being lost; Draw needs the rows the scan found. dirty_ stays set so
  // that the first Refresh reports the picture.
  last_scan_ms_ = clock_();
  StartWatch();
  Rescan(true);
  Draw();
  stale_ = false;
  dirty_ = true;
}

SimPanel::~SimPanel() {
  // Closing the inotify descriptor also drops its watches.
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

// Does nothing when a watch exists or none is wanted. On failure watch_ stays -1, which puts
// Refresh on the clock, and a later call tries again unless inotify itself could not be opened.
void SimPanel::StartWatch() {
  if (!watch_wanted_ || watch_ >= 0) return;
  if (inotify_fd_ < 0) inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ < 0) {
    watch_wanted_ = false;  // no inotify here: the clock it is
    return;
  }
  struct stat st {};
  if (::stat(folder_.Dir().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // Noted before the watch is added. If the folder is swapped in between, the noted identity is
  // the old one, and the check in Refresh finds the mismatch and sets a new watch.
  watched_ = {st.st_dev, st.st_ino};
  watch_ = ::inotify_add_watch(inotify_fd_, folder_.Dir().c_str(),
                               IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                   IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                   IN_ONLYDIR);
}

// Drains the whole event queue and tells whether any event matters. It needs an open inotify_fd_,
// and it may set watch_ to -1 when the folder has gone, so callers must look at watch_ again
// afterwards.
bool SimPanel::WatchSawChange() {
  bool changed = false;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor does not block, so an empty queue ends the loop here with an error result.
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events vary in length, since the name follows the fixed part. The step is taken before the
      // checks below, so that each `continue` moves to the next event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      // Must come before the test of wd: an overflow event carries wd -1 and would be skipped
      // there as foreign.
      if (e->mask & IN_Q_OVERFLOW) {
        changed = true;  // events were lost: everything may have changed
        continue;
      }
      if (e->wd != watch_) continue;  // what is left of an earlier watch
      if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        changed = true;
        // The folder itself went (or was renamed away): the name may come back as another
        // folder, which needs a watch of its own; until then the clock decides.
        if (watch_ >= 0) ::inotify_rm_watch(inotify_fd_, watch_);
        watch_ = -1;
        continue;
      }
      const std::string name = e->len > 0 ? std::string(e->name) : std::string();
      if (name == "plugged" || EndsWith(name, ".unit") || EndsWith(name, ".fault")) changed = true;
    }
  }
  return changed;
}

// Runs in three stages: check that the watched name still means the same folder, look for changes
// by watch or by clock, then draw if anything is stale. Returns true once for each new picture,
// also for one drawn by Click or Wheel since the last call.
bool SimPanel::Refresh() {
  const uint64_t now = clock_();
  if (watch_ >= 0 && now - last_scan_ms_ >= static_cast<uint64_t>(kRescanMs)) {
    // A folder removed says so only once nothing in it is open any more (the units lock file
    // stays open): its name is looked at by the clock too.
    last_scan_ms_ = now;
    struct stat st {};
    // Device and file number identify the folder, so one deleted and made again under the same
    // name counts as another.
    if (::stat(folder_.Dir().c_str(), &st) != 0 || st.st_dev != watched_.first ||
        st.st_ino != watched_.second) {
      ::inotify_rm_watch(inotify_fd_, watch_);
      watch_ = -1;
      StartWatch();
      if (watch_ >= 0) WatchSawChange();  // what the old watch left; the look below sees all
      if (Rescan(true)) stale_ = true;
    }
  }
  // Tests watch_ afresh, as the block above may have lost it. In that case last_scan_ms_ equals
  // now, so the clock branch waits a full interval and does not scan twice.
  if (watch_ >= 0) {
    if (WatchSawChange() && Rescan(true)) stale_ = true;
  } else if (now - last_scan_ms_ >= static_cast<uint64_t>(kRescanMs)) {
    last_scan_ms_ = now;
    StartWatch();
    if (watch_ >= 0) WatchSawChange();  // what an earlier watch left; the look below sees all
    // A scan is forced once a watch has been gained, because regular clock scans stop from here
    // on. Without one, the signature decides whether the images are read.
    if (Rescan(watch_ >= 0)) stale_ = true;
  }
  if (stale_) {
    Draw();
    stale_ = false;
    dirty_ = true;
  }
  const bool changed = dirty_;
  dirty_ = false;
  return changed;
}

// Rebuilds rows_ and plugged_name_ from the folder. The result covers rows and plugged name only;
// a status text set on the way marks the panel stale by itself.
bool SimPanel::Rescan(bool force) {
  // The rows are read again when the signature changed, and also while files were written
  // shortly before the last look, whose later writes the signature may not show.
  bool recent = false;
  std::string signature = FolderSignature(folder_.Dir(), &recent);
  // Judged by the previous look, then replaced by this one. For a file written in second 10, looks
  // up to second 12 count as recent; the first look in second 13 does not, but still reads the
  // images once more because the look before it was.
  const bool trusted = !recent_writes_;
  recent_writes_ = recent;
  if (scanned_ && !force && trusted && signature == signature_) return false;
  const bool first_look = !scanned_;
  scanned_ = true;
  signature_ = std::move(signature);
  std::vector<Row> rows;
  const std::string plugged = folder_.PluggedName();
  for (const std::string& name : folder_.UnitNamesInNaturalOrder()) {
    Row row;
    row.name = name;
    row.plugged = name == plugged;
    Image image{};
    switch (folder_.LoadImage(name, &image, &row.size)) {
      case UnitsFolder::Load::Ok:
        row.usable = true;
        row.size = kImageSize;
        row.number = static_cast<int16_t>(ImageWord(image, records::unit_addr::kUnitNumber));
        row.ident = image[records::unit_addr::kIdent];
        row.named = records::NameStored(image[records::unit_addr::kNameMarker],
                                        image[records::unit_addr::kNameLength]);
        row.pilot = records::ImagePilotName(image.data()).Text();
        break;
      case UnitsFolder::Load::Missing:
        continue;  // gone since the folder was listed
      case UnitsFolder::Load::BadSize:
        break;
      case UnitsFolder::Load::NotAFile:
      case UnitsFolder::Load::Unreadable:
        // Size 0 is what makes Draw write "unreadable" instead of a byte count.
        row.size = 0;
        break;
    }
    rows.push_back(std::move(row));
  }
  // The sizes are compared first because std::equal reads as many elements of rows_ as rows has.
  const bool changed = plugged != plugged_name_ || rows.size() != rows_.size() ||
                       !std::equal(rows.begin(), rows.end(), rows_.begin(), SameRow);
  // A plug or unplug from outside (kstx-sim, a script) is told as the panel's own are.
  if (!first_look && plugged != plugged_name_) {
    // Uses the old plugged_name_, so it must run before the assignment below. The panel's own
    // actions call Say after Rescan, so their text replaces this one.
    Say(plugged.empty() ? "unplugged " + plugged_name_ : "plugged in " + plugged);
  }
  rows_ = std::move(rows);
  plugged_name_ = plugged;
  // Moves nothing, but clamps first_row_ in case the list became shorter.
  Scroll(0);
  return changed;
}

void SimPanel::Scroll(int by) {
  // The highest first row that still fills the list: 12 rows with 9 visible give 3, and 9 or fewer
  // give 0.
  const int last = std::max(0, static_cast<int>(rows_.size()) - kVisibleRows);
  first_row_ = std::clamp(first_row_ + by, 0, last);
}

int SimPanel::ButtonTop(Target button) {
  int index = 0;
  switch (button) {
    case Target::Fly:
      index = 0;
      break;
    case Target::NewUnit:
      index = 1;
      break;
    case Target::Unplug:
      index = 2;
      break;
    default:
      return -1;
  }
  // The tops are 352, 378 and 404. The last button ends just above y 426, where the status area
  // begins.
  return kButtonsTop + kButtonGap + index * (kButtonHeight + kButtonGap);
}

// Tests the bands from top to bottom: header, rows, buttons. Points in the gaps between buttons,
// below the last row or in the status area give Target::None.
SimPanel::Hit SimPanel::HitTest(int x, int y) const {
  Hit hit;
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return hit;
  if (y < kHeaderHeight) {
    // The same condition under which Draw shows the arrows, so that hidden arrows cannot be
    // clicked.
    if (static_cast<int>(rows_.size()) > kVisibleRows && y >= kArrowY && y < kArrowY + kArrowSize) {
      if (x >= kArrowUpX && x < kArrowUpX + kArrowSize) hit.target = Target::ScrollUp;
      if (x >= kArrowDownX && x < kArrowDownX + kArrowSize) hit.target = Target::ScrollDown;
    }
    return hit;
  }
  if (y < RowTop(kVisibleRows)) {
    // With first_row_ 2, a click at y 100 gives 2 + (100 - 22) / 36 = row 4.
    const int index = first_row_ + (y - kHeaderHeight) / kRowHeight;
    if (index < static_cast<int>(rows_.size())) {
      hit.target = Target::Row;
      hit.row = index;
    }
    return hit;
  }
  if (x < kMargin || x >= kWidth - kMargin) return hit;
  for (Target t : {Target::Fly, Target::NewUnit, Target::Unplug}) {
    const int top = ButtonTop(t);
    if (y >= top && y < top + kButtonHeight) hit.target = t;
  }
  return hit;
}

void SimPanel::Click(int x, int y, int button) {
  if ((button & 1) == 0) return;  // the left button acts; the others do nothing here
  const Hit hit = HitTest(x, y);
  switch (hit.target) {
    case Target::None:
      return;
    case Target::Row:
      PlugOrUnplug(hit.row);
      break;
    case Target::Fly:
      FlyOnce();
      break;
    case Target::NewUnit:
      NewUnit();
      break;
    case Target::Unplug:
      Unplug();
      break;
    case Target::ScrollUp:
      Scroll(-1);
      break;
    case Target::ScrollDown:
      Scroll(1);
      break;
  }
  // Draws at once, which also covers scrolling, since Scroll does not mark the panel stale.
  // Refresh then only has to report the picture.
  Draw();
  stale_ = false;
  dirty_ = true;
}

void SimPanel::Wheel(int steps) {
  // Positive steps move towards the top of the list.
  Scroll(-steps);
  Draw();
  stale_ = false;
  dirty_ = true;
}

// Only stores the text. The pixels follow with the Draw in Click or at the next Refresh.
void SimPanel::Say(const std::string& text) {
  status_ = text;
  stale_ = true;
}

void SimPanel::PlugOrUnplug(int row) {
  // The unit of the row as it is shown, even when the folder has changed since.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  // A copy, not a reference: Rescan replaces rows_, and the name is still needed for the message
  // after it.
  const Row r = rows_[static_cast<size_t>(row)];
  // Asks the folder again instead of trusting r.plugged, which may be out of date.
  if (folder_.PluggedName() == r.name) {
    Unplug();
    return;
  }
  std::string error;
  const bool plugged = PlugUnit(folder_.Dir(), r.name, &error);
  Rescan(true);
  Say(plugged ? "plugged in " + r.name : error);
}

void SimPanel::Unplug() {
  // Read before unplugging, because the message needs the name afterwards.
  const std::string was = folder_.PluggedName();
  if (was.empty()) {
    Say("no unit is plugged in");
    return;
  }
  std::string error;
  const bool unplugged = UnplugUnit(folder_.Dir(), &error);
  Rescan(true);
  Say(unplugged ? "unplugged " + was : error);
}

void SimPanel::FlyOnce() {
  const uint64_t seed = seeds_();
  std::vector<Flight> flights;
  std::string error;
  const bool flown = FlyRound(folder_.Dir(), seed, nullptr, &error, &flights);
  // Comes before the message, so that plugged_name_ is current when RoundMessage looks for the
  // plugged unit's flight.
  Rescan(true);
  Say(flown ? RoundMessage(flights, plugged_name_, seed) : error);
}

// Takes the first gap: with UNIT1 and UNIT3 present it gives UNIT2. The name is not reserved, so
// NewUnit calls this while holding the units lock.
std::string SimPanel::NextFreeName() const {
  for (int n = 1;; ++n) {
    const std::string name = "UNIT" + std::to_string(n);
    if (!folder_.HasUnit(name)) return name;
  }
}

int16_t SimPanel::NextFreeNumber() const {
  // One more than the highest unit number in the folder (the first unit is 1001), as kstx-sim
  // gives; past 32767 the smallest positive number no unit has.
  std::set<int> used;
  int highest = 1000;
  for (const std::string& name : folder_.UnitNames()) {
    Image image{};
    // Images that do not load have no number to count.
    if (folder_.LoadImage(name, &image) != UnitsFolder::Load::Ok) continue;
    const int number = static_cast<int16_t>(ImageWord(image, records::unit_addr::kUnitNumber));
    used.insert(number);
    highest = std::max(highest, number);
  }
  // Gaps are not filled here: 1001 and 1005 give 1006. Starting from 1000 makes the result at
  // least 1001 on this path.
  if (highest < 32767) return static_cast<int16_t>(highest + 1);
  int n = 1;
  while (used.count(n) && n < 32767) ++n;
  return static_cast<int16_t>(n);
}

void SimPanel::NewUnit() {
  // A contest folder as the installer makes it has no units folder yet: the first unit makes it.
  if (!folder_.Exists() && ::mkdir(folder_.Dir().c_str(), 0777) != 0) {
    Say("cannot make the units folder " + folder_.Dir() + ": " + std::strerror(errno));
    return;
  }
  std::string error;
  // Taken after the folder exists and held until the function returns, so that no other holder of
  // this lock can take the chosen name or number before the image is saved.
  const UnitsLock lock(folder_.Dir());
  if (!lock.Held()) {
    Say(UnitsLock::BusyText(folder_.Dir(), true));
    return;
  }
  const std::string name = NextFreeName();
  const int16_t number = NextFreeNumber();
  if (!folder_.SaveImage(name, FactoryImage(number), &error)) {
    Say(error);
    return;
  }
  Rescan(true);
  Say("new unit " + name + ", unit number " + std::to_string(number));
  // The list is in natural order, so the new unit may land outside the visible part. Scrolls just
  // far enough to show it: index 11 below the view makes first_row_ 11 - 9 + 1 = 3.
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].name != name) continue;
    const int index = static_cast<int>(i);
    if (index < first_row_) first_row_ = index;
    if (index >= first_row_ + kVisibleRows) first_row_ = index - kVisibleRows + 1;
    Scroll(0);
  }
}

// --- Drawing -------------------------------------------------------------------------------------

namespace {

// Draws into the panel's pixel vector, which it only refers to and which must outlive it. Corner
// coordinates are inclusive, and everything goes through Fill, so its clipping protects all the
// other methods.
class Canvas {
 public:
  explicit Canvas(std::vector<uint32_t>& pixels) : p_(pixels) {}
  void Fill(int x1, int y1, int x2, int y2, uint32_t colour) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, SimPanel::kWidth - 1);
    y2 = std::min(y2, SimPanel::kHeight - 1);
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) p_[static_cast<size_t>(y * SimPanel::kWidth + x)] = colour;
    }
  }
  void Frame(int x1, int y1, int x2, int y2, uint32_t colour) {
    Fill(x1, y1, x2, y1, colour);
    Fill(x1, y2, x2, y2, colour);
    Fill(x1, y1, x1, y2, colour);
    Fill(x2, y1, x2, y2, colour);
  }
  void Text(int x, int y, const std::string& text, uint32_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t* glyph = surface::Glyph(static_cast<uint8_t>(text[i]));
      // A character without a glyph still takes its cell, because cx comes from the index.
      if (!glyph) continue;
      const int cx = x + static_cast<int>(i) * 8;
      for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
          // The top bit is the leftmost pixel. Only set bits are painted, so the background shows
          // through.
          if (glyph[row] & (0x80 >> col)) Fill(cx + col, y + row, cx + col, y + row, colour);
        }
      }
    }
  }
  void Centred(int x1, int x2, int y, const std::string& text, uint32_t colour) {
    // The + 1 makes up for x2 being inclusive. "Unplug" between 6 and 193 starts at (6 + 193 + 1 -
    // 48) / 2 = 76, with 70 pixels free on each side.
    Text((x1 + x2 + 1 - static_cast<int>(text.size()) * 8) / 2, y, text, colour);
  }

 private:
  std::vector<uint32_t>& p_;
};

}  // namespace

// Repaints the whole panel from the model, back to front, so nothing of the previous picture needs
// erasing. It leaves stale_ and dirty_ to the caller.
void SimPanel::Draw() {
  Canvas c(pixels_);
  c.Fill(0, 0, kWidth - 1, kHeight - 1, kBackground);

  c.Fill(0, 0, kWidth - 1, kHeaderHeight - 1, kHeader);
  c.Text(kTextX, 7, "SIMULATED UNITS", kWhite);
  if (static_cast<int>(rows_.size()) > kVisibleRows) {
    // At an end of the list the arrow is dimmed, not removed; a click on it is clamped away by
    // Scroll.
    const bool up = first_row_ > 0;
    const bool down = first_row_ + kVisibleRows < static_cast<int>(rows_.size());
    c.Frame(kArrowUpX, kArrowY, kArrowUpX + kArrowSize - 1, kArrowY + kArrowSize - 1, kWhite);
    c.Frame(kArrowDownX, kArrowY, kArrowDownX + kArrowSize - 1, kArrowY + kArrowSize - 1, kWhite);
    c.Text(kArrowUpX + 4, kArrowY + 4, "\x18", up ? kWhite : kDim);      // arrow up
    c.Text(kArrowDownX + 4, kArrowY + 4, "\x19", down ? kWhite : kDim);  // arrow down
  }

  if (rows_.empty()) {
    const std::string why = folder_.Exists() ? "No units yet." : "No units folder.";
    c.Text(kTextX, kHeaderHeight + 10, why, kDim);
    c.Text(kTextX, kHeaderHeight + 22, "Click New unit.", kDim);
  }
  for (int i = 0; i < kVisibleRows; ++i) {
    const int index = first_row_ + i;
    if (index >= static_cast<int>(rows_.size())) break;
    const Row& r = rows_[static_cast<size_t>(index)];
    const int top = RowTop(i);
    const uint32_t ink = r.plugged ? kWhite : kBlack;
    const uint32_t soft = r.plugged ? kWhite : kDim;
    // Stops one pixel short of the row's height, leaving the last line for the rule.
    if (r.plugged) c.Fill(0, top, kWidth - 1, top + kRowHeight - 2, kPluggedBack);
    c.Fill(0, top + kRowHeight - 1, kWidth - 1, top + kRowHeight - 1, kRule);
    // The plugged unit's row says so at the right of its name.
    const std::string mark = "PLUGGED";
    const int mark_cells = static_cast<int>(mark.size());
    // Beside the mark a name has 23 - 7 - 1 = 15 characters, which keeps one cell free between
    // them.
    c.Text(kTextX, top + 4, Fit(r.name, r.plugged ? kCells - mark_cells - 1 : kCells), ink);
    if (r.plugged) c.Text(kWidth - kTextX - mark_cells * 8, top + 4, mark, kWhite);
    if (r.usable) {
      c.Text(kTextX, top + 14,
             "no " + std::to_string(r.number) + "  ident " + std::to_string(r.ident), soft);
      c.Text(kTextX, top + 24, r.named ? Fit(r.pilot, kCells) : "(no pilot name)",
             r.named ? ink : soft);
    } else {
      const std::string why =
          r.size == 0 ? "unreadable" : "unusable: " + std::to_string(r.size) + " bytes";
      c.Text(kTextX, top + 14, Fit(why, kCells), r.plugged ? kWhite : kUnusable);
    }
  }

  struct Button {
    Target target;
    const char* label;
    bool enabled;
  };
  // enabled changes only the colours. A click on the greyed Unplug still reaches Unplug, which
  // answers that no unit is plugged in.
  const Button buttons[] = {{Target::Fly, "Fly a round", true},
                            {Target::NewUnit, "New unit", true},
                            {Target::Unplug, "Unplug", !plugged_name_.empty()}};
  c.Fill(0, kButtonsTop, kWidth - 1, kButtonsTop, kRule);
  for (const Button& b : buttons) {
    const int top = ButtonTop(b.target);
    c.Fill(kMargin, top, kWidth - 1 - kMargin, top + kButtonHeight - 1, kButtonFace);
    c.Frame(kMargin, top, kWidth - 1 - kMargin, top + kButtonHeight - 1,
            b.enabled ? kEdge : kDisabled);
    c.Centred(kMargin, kWidth - 1 - kMargin, top + 7, b.label, b.enabled ? kBlack : kDisabled);
  }

  // Five lines, 10 pixels apart from y 428, fit the status area; a longer text ends in '~'.
  const std::vector<std::string> lines = Wrap(status_, kCells, 5);
  for (size_t i = 0; i < lines.size(); ++i) {
    c.Text(kTextX, kHeight - kStatusHeight + 2 + static_cast<int>(i) * 10, lines[i], kBlack);
  }
  // The edge between the program screen and the panel.
  c.Fill(0, 0, 1, kHeight - 1, kEdge);
}

}  // namespace sim
