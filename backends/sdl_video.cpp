#include "backends/sdl_video.h"

#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backends/stderr_capture.h"
#include "runtime/system.h"

struct _XDisplay;  // Xlib's Display, only passed through here

namespace backends {
namespace {

std::string Environment(const char* name) {
  const char* value = SDL_getenv(name);
  return value ? value : "";
}

// What a connection to the X display named by DISPLAY meets, as "; X display :N: why", for the
// message of a window that did not open. Only local displays (":N", "unix:N") are tried; for
// others, and with no DISPLAY, the part is empty and SDL's word must do.
std::string XDisplayReport(const std::string& display) {
  std::string number = display.rfind("unix:", 0) == 0 ? display.substr(4) : display;
  if (number.empty() || number[0] != ':') return "";
  number = number.substr(
      1, number.find('.') == std::string::npos ? std::string::npos : number.find('.') - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
  const std::string path = "/tmp/.X11-unix/X" + number;
  auto attempt = [](const std::string& address, bool abstract) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (address.size() + offset >= sizeof a.sun_path) return ENAMETOOLONG;
    std::memcpy(a.sun_path + offset, address.data(), address.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    const auto length = static_cast<socklen_t>(sizeof a.sun_family + offset + address.size());
    const int result =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), length) == 0 ? 0 : errno;
    ::close(fd);
    return result;
  };
  // As Xlib does: the abstract socket first, then the file.
  const int err = attempt(path, true) == 0 ? 0 : attempt(path, false);
  return "; X display " + display +
         (err == 0 ? " takes connections" : ": " + path + ": " + std::strerror(err));
}

volatile bool display_lost = false;

// Xlib's handler of a broken connection, which must not return (Xlib would end the program with
// exit, whose clean-up would call SDL on the dead connection again).
int OnDisplayGone(_XDisplay*) {
  static bool ending = false;
  display_lost = true;
  if (ending) _exit(kExitDisplayLost);  // the connection failed again on the way out
  ending = true;
  std::fprintf(stderr, "%s: the X display %s went away; closing (what was saved stays saved)\n",
               program_invocation_short_name, Environment("DISPLAY").c_str());
  runtime::ProgramExit(kExitDisplayLost);
}

}  // namespace

void WatchDisplayConnection() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  // The library SDL's driver loaded: the handler is Xlib's one for every connection.
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(_XDisplay*);
  using SetHandler = Handler (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler"))) {
    set(OnDisplayGone);
  }
  ::dlclose(xlib);  // SDL keeps it loaded
}

bool DisplayLost() {
  return display_lost;
}

std::string SdlVideoFailure(const std::string& driver, const std::string& sdl_error,
                            const std::string& stderr_text) {
  std::string why = "cannot open a window with SDL's video driver " + driver;
  if (!sdl_error.empty()) why += ": " + sdl_error;
  const std::string display = Environment("DISPLAY");
  if (driver == "x11") why += display.empty() ? "; DISPLAY is not set" : XDisplayReport(display);
  if (!stderr_text.empty()) why += "; it said \"" + stderr_text + "\"";
  return why;
}

bool StartSdlVideo(std::string* error) {
  int init = 0;
  std::string said;
  {
    StderrCapture capture;  // the video drivers that find no display say so on stderr
    init = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    said = capture.Take();
  }
  const std::string asked = Environment("SDL_VIDEODRIVER");
  if (init != 0) {
    if (error) *error = SdlVideoFailure(asked.empty() ? "(any)" : asked, SDL_GetError(), said);
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  WatchDisplayConnection();
  const bool shows_nothing =
      driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
  if (!shows_nothing || !asked.empty()) return true;
  const std::string display = Environment("DISPLAY");
  const std::string wayland = Environment("WAYLAND_DISPLAY");
  if (error) {
    if (display.empty() && wayland.empty()) {
      *error =
          "no display available (no X11 or Wayland display found: DISPLAY and "
          "WAYLAND_DISPLAY are not set)";
    } else {
      *error = "cannot open a window: SDL reached no display and fell back to its " +
               std::string(driver) + " video driver, which shows nothing";
      *error += XDisplayReport(display);
      if (!wayland.empty()) *error += "; Wayland display " + wayland;
      if (!said.empty()) *error += "; the drivers said \"" + said + "\"";
    }
  }
  return false;
}

}  // namespace backends
