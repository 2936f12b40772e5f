// An ioctl on a device file, made again when a signal interrupted it before it did anything, as
// the port back ends' device calls all are.
#pragma once

#include <sys/ioctl.h>

#include <cerrno>

namespace backends {

// returns: what the call returned (0 or a count), or -errno when it failed.
template <typename Arg>
int RetryIoctl(int fd, unsigned long request, Arg arg) {
  int r;
  do {
    r = ::ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r < 0 ? -errno : r;
}

}  // namespace backends
