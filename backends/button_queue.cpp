/*
 * Change and ReleaseAll queue button states that Read replays one at a time, while held_ runs
 * ahead to the latest state.
 */
#include "backends/button_queue.h"

namespace backends {

void ButtonQueue::Change(int16_t bit, bool down, int16_t x, int16_t y, uint64_t /*now*/) {
  const auto buttons = static_cast<int16_t>(down ? (held_ | bit) : (held_ & ~bit));
  if (buttons == held_) return;
  held_ = buttons;
  pending_.push_back({buttons, x, y});
  // An entry holds the whole button state, so dropping the oldest loses a step but the last still
  // matches held_.
  if (pending_.size() > kMaxPending) pending_.pop_front();
}

void ButtonQueue::ReleaseAll(int16_t x, int16_t y, uint64_t /*now*/) {
  if (held_ == 0) return;
  held_ = 0;
  pending_.push_back({0, x, y});
}

void ButtonQueue::Reset() {
  *this = ButtonQueue{};
}

ButtonQueue::Reading ButtonQueue::Read(uint64_t now) {
  if (!pending_.empty() && shown_read_ && now - shown_since_ >= kMinShownMs) {
    const QueuedChange next = pending_.front();
    pending_.pop_front();
    shown_ = next.buttons;
    shown_x_ = next.x;
    shown_y_ = next.y;
    shown_since_ = now;
    shown_read_ = false;
  }
  shown_read_ = true;
  Reading r;
  r.buttons = shown_;
  // Tested after the pop, so the last change reads false once shown.
  r.at_change = !pending_.empty();
  r.x = shown_x_;
  r.y = shown_y_;
  return r;
}

}  // namespace backends
