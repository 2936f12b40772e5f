// Watches a folder with inotify for files that appear, are written, renamed or removed, and for
// the folder itself going away; a folder that is not there is looked for again.
#pragma once

#include <string>

namespace board {

class FolderWatch {
 public:
  explicit FolderWatch(std::string folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The descriptor to poll for reading.
  int Descriptor() const { return fd_; }
  // Reads what is pending; true when something in the folder (or the folder) changed.
  bool Drain();
  // Whether the folder is watched; when not (it is gone), Rewatch tries again and says whether
  // it is watched now.
  bool Watching() const { return watch_ >= 0; }
  bool Rewatch();

 private:
  std::string folder_;
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace board
