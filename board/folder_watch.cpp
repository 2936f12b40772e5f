/*
 * Keeps one inotify watch on a folder by name. Draining reads the queued events until none is
 * left; when they show that the folder itself went away, the watch is dropped, so that a later
 * Rewatch looks the name up afresh.
 */
#include "board/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace board {

namespace {

constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                             IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

FolderWatch::FolderWatch(std::string folder) : folder_(std::move(folder)) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Rewatch();
}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::Rewatch() {
  if (fd_ < 0) return false;
  if (watch_ < 0)
    watch_ = ::inotify_add_watch(fd_, folder_.empty() ? "." : folder_.c_str(), kEvents);
  return watch_ >= 0;
}

bool FolderWatch::Drain() {
  bool changed = false;
  alignas(inotify_event) char buf[8192];
  // The descriptor does not block, so read returns -1 on an empty queue and ends the loop.
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      inotify_event e;
      std::memcpy(&e, buf + at, sizeof e);
      at += static_cast<ssize_t>(sizeof e + e.len);
      changed = true;
      // The folder went away or was moved: what is at its name now is looked for again.
      if (e.wd == watch_ && (e.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
        // A moved folder keeps its watch under the new name, so it is removed here; IN_IGNORED
        // says that the kernel has removed it already.
        if (!(e.mask & IN_IGNORED)) ::inotify_rm_watch(fd_, watch_);
        watch_ = -1;
      }
    }
  }
  return changed;
}

}  // namespace board
