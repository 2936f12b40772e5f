// The mouse buttons as the program reads them through the mouse driver. The program polls the
// buttons' state; a press and a release that both arrive between two polls would never be seen.
// So presses and releases are queued as they arrive and handed on one change at a time: every
// state the program is shown lasts for at least one read and kMinShownMs, and a click is seen as
// a press and then a release however quickly it was made. A change that comes while nothing is
// queued and the state on show has lasted long enough is shown at once, so slow clicks and held
// buttons are seen exactly as they happen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace backends {

class ButtonQueue {
 public:
  static constexpr uint64_t kMinShownMs = 40;
  static constexpr size_t kMaxPending = 32;  // changes; older ones are dropped beyond this

  // A button (1 left, 2 right, 4 middle) went down or up at (x, y), at time now (ms).
  void Change(int16_t bit, bool down, int16_t x, int16_t y, uint64_t now);
  // Every button up (the window lost the keyboard and mouse), as changes like the others.
  void ReleaseAll(int16_t x, int16_t y, uint64_t now);
  // Forgets every change: the driver's reset.
  void Reset();

  struct Reading {
    int16_t buttons = 0;
    bool at_change = false;  // more changes are queued: report the pointer where this one was
    int16_t x = 0, y = 0;
  };
  // The state the program sees at a read at time now; moves on to the next queued change when
  // the one on show has been read and has lasted kMinShownMs.
  Reading Read(uint64_t now);

  // The buttons as they are after every change that has arrived.
  int16_t Held() const { return held_; }
  // Changes are waiting to be shown.
  bool Pending() const { return !pending_.empty(); }

 private:
  struct QueuedChange {
    int16_t buttons, x, y;
  };
  std::deque<QueuedChange> pending_;
  int16_t held_ = 0;   // after the last change that arrived
  int16_t shown_ = 0;  // what the program is shown
  int16_t shown_x_ = 0, shown_y_ = 0;
  uint64_t shown_since_ = 0;
  bool shown_read_ = true;  // the state on show has been read at least once
};

}  // namespace backends
