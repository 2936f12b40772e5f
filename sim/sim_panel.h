// The simulated-units panel beside the program screen in the window: it lists the units of the
// units folder (name, unit number, ident, pilot name, plugged mark) and, by mouse, plugs and
// unplugs them, flies a combat round and makes a new unit. It works on the units folder exactly
// as kstx-sim does, so the program sees its changes through the sim port and the panel sees
// changes made from outside (kstx-sim, the program's own writes): it watches the folder with
// inotify and reads it again when one of its units, fault files or the plugged file changed.
// Where no watch can be had (no units folder yet, or the system refuses one) it looks at the
// folder every kRescanMs instead, and tries the watch again each time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/side_panel.h"
#include "sim/units.h"

namespace sim {

class SimPanel : public platform::SidePanel {
 public:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 480;
  static constexpr int kRescanMs = 250;

  // Layout, in panel pixels.
  static constexpr int kHeaderHeight = 22;
  static constexpr int kRowHeight = 36;
  static constexpr int kButtonHeight = 22;
  static constexpr int kButtonGap = 4;
  static constexpr int kStatusHeight = 54;  // five lines at the bottom
  static constexpr int kButtonCount = 3;
  static constexpr int kButtonsTop =
      kHeight - kStatusHeight - kButtonCount * (kButtonHeight + kButtonGap);
  static constexpr int kVisibleRows = (kButtonsTop - kHeaderHeight) / kRowHeight;

  using Clock = std::function<uint64_t()>;  // milliseconds, never going back
  using SeedSource = std::function<uint64_t()>;

  // clock and seeds default to the steady clock and a fresh seed for every round. watch: false
  // looks at the folder by the clock only.
  explicit SimPanel(std::string dir, Clock clock = nullptr, SeedSource seeds = nullptr,
                    bool watch = true);
  ~SimPanel() override;
  SimPanel(const SimPanel&) = delete;
  SimPanel& operator=(const SimPanel&) = delete;

  int Width() const override { return kWidth; }
  bool Refresh() override;
  const uint32_t* Pixels() const override { return pixels_.data(); }
  void Click(int x, int y, int button) override;
  void Wheel(int steps) override;  // scrolls the list a row a step

  // --- The model behind the pixels, for tests ---------------------------------------------------
  struct Row {
    std::string name;
    bool usable = false;  // a 256-byte image that could be read
    size_t size = 0;      // the file's size when it is not usable
    int16_t number = 0;   // unit number
    uint8_t ident = 0;
    bool named = false;  // a pilot name is stored
    std::string pilot;   // its bytes, in the PC character set
    bool plugged = false;
  };
  enum class Target { None, Row, Fly, NewUnit, Unplug, ScrollUp, ScrollDown };
  struct Hit {
    Target target = Target::None;
    int row = -1;  // index into Rows() for Target::Row
  };

  const std::vector<Row>& Rows() const { return rows_; }
  int FirstShownRow() const { return first_row_; }
  Hit HitTest(int x, int y) const;
  const std::string& Status() const { return status_; }
  bool Watching() const { return watch_ >= 0; }  // inotify watches the folder
  // Where a row and a button are drawn (top y; buttons span the panel's width less a margin).
  static int RowTop(int shown_index) { return kHeaderHeight + shown_index * kRowHeight; }
  static int ButtonTop(Target button);

  // The actions behind the clicks.
  void PlugOrUnplug(int row);
  void Unplug();
  void FlyOnce();
  void NewUnit();
  // The name and unit number the next new unit gets.
  std::string NextFreeName() const;
  int16_t NextFreeNumber() const;

 private:
  bool Rescan(bool force);  // true when the rows differ
  void StartWatch();        // a watch on the folder, when the panel watches and has none
  bool WatchSawChange();    // events of the watch that touch what the panel shows
  void Draw();
  void Say(const std::string& text);
  void Scroll(int by);

  UnitsFolder folder_;
  Clock clock_;
  SeedSource seeds_;
  std::vector<uint32_t> pixels_;
  std::vector<Row> rows_;
  std::string signature_;       // of the folder's entries when last scanned
  std::string plugged_name_;    // as the plugged file named it at the last scan
  bool recent_writes_ = false;  // a file was written shortly before the last scan
  bool scanned_ = false;
  uint64_t last_scan_ms_ = 0;
  bool watch_wanted_ = true;
  int inotify_fd_ = -1;
  int watch_ = -1;                     // the folder's watch, -1 while the panel polls
  std::pair<dev_t, ino_t> watched_{};  // the folder it watches
  int first_row_ = 0;
  std::string status_;
  bool dirty_ = true;  // pixels drawn but not yet reported by Refresh
  bool stale_ = true;  // rows or status changed, pixels not yet drawn
};

// A fresh seed for every call: the clock, the process and a counter.
uint64_t FreshRoundSeed();

// What the panel says after a round: the seed that repeats it (first, so that it is never cut
// off), how many units flew, the shots they fired and the hits they made, and those of the
// plugged-in unit.
std::string RoundMessage(const std::vector<Flight>& flights, const std::string& plugged,
                         uint64_t seed);

}  // namespace sim
