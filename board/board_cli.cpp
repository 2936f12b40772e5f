#include "board/board_cli.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "board/board_server.h"
#include "board/board_site.h"
#include "board/folder_watch.h"
#include "results/pdf_sheet.h"
#include "results/qr_code.h"

namespace board {

namespace {

constexpr const char* kProgram = "kstx-results";
constexpr auto kHeartbeat = std::chrono::seconds(15);
// Events that come together (a file written, then renamed) are taken in one rendering.
constexpr int kSettleMs = 30;

// The board's addresses: every address of the machine but loopback when it listens on every
// address, as URLs, IPv4 first; the loopback address when there is no other.
std::vector<std::string> BoardUrls(const std::string& listen, bool every, int port) {
  const std::string p = std::to_string(port);
  std::vector<std::string> v4, v6;
  if (every) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
      for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        char text[INET6_ADDRSTRLEN] = "";
        if (i->ifa_addr->sa_family == AF_INET) {
          const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
          ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
          v4.push_back("http://" + std::string(text) + ":" + p + "/");
        } else if (i->ifa_addr->sa_family == AF_INET6 && listen.rfind("0.0.0.0:", 0) != 0) {
          const auto* a = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
          if (IN6_IS_ADDR_LINKLOCAL(&a->sin6_addr)) continue;  // needs a zone a phone lacks
          ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
          v6.push_back("http://[" + std::string(text) + "]:" + p + "/");
        }
      }
      ::freeifaddrs(list);
    }
    v4.insert(v4.end(), v6.begin(), v6.end());
    if (v4.empty()) v4.push_back("http://127.0.0.1:" + p + "/");
    return v4;
  }
  return {"http://" + listen.substr(0, listen.rfind(':')) + ":" + p + "/"};
}

// Room for the connections the server admits, as far as the system allows.
void RaiseDescriptorLimit(ServerLimits* limits) {
  rlimit r;
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return;
  const rlim_t want = limits->connections + 256;
  if (r.rlim_cur < want) {
    r.rlim_cur = r.rlim_max == RLIM_INFINITY ? want : std::min(want, r.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &r);
    ::getrlimit(RLIMIT_NOFILE, &r);
  }
  if (r.rlim_cur < want) {
    const rlim_t room = r.rlim_cur > 320 ? r.rlim_cur - 256 : 64;
    limits->connections = static_cast<unsigned>(room);
    limits->per_address = std::min(limits->per_address, limits->connections);
    limits->event_streams = std::min(limits->event_streams, limits->connections);
  }
}

}  // namespace

int Serve(const results::ServeRequest& request) {
  // The signals that stop the board are taken from a descriptor by the main loop; every thread
  // started from here on has them blocked.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  const int signals = ::signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);

  ServerLimits limits;
  RaiseDescriptorLimit(&limits);
  BoardServer server;
  std::string error;
  if (!server.Start(request.listen, limits, &error)) {
    std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
    return 1;
  }
  const std::vector<std::string> urls =
      BoardUrls(request.listen, server.ListensOnEveryAddress(), server.Port());

  BoardOptions options;
  options.folder = request.folder;
  options.info = request.info;
  options.address = urls.front();
  BoardFolder folder(options);
  FolderWatch watch(request.folder);
  server.Publish(folder.Refresh());

  std::printf("%s: the results board of %s is at\n", kProgram, request.folder.c_str());
  for (const std::string& url : urls) std::printf("  %s\n", url.c_str());
  if (const auto code = results::EncodeQr(urls.front()))
    std::fputs(results::QrTerminalBlocks(*code).c_str(), stdout);
  std::printf("Press Ctrl-C to stop the board.\n");
  std::fflush(stdout);
  if (request.open) {
    // The browser is on this machine: the loopback address, unless the board listens elsewhere.
    const std::string here = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const bool loopback = server.ListensOnEveryAddress() || request.listen.rfind("127.", 0) == 0;
    results::Open(loopback ? here : urls.front());
  }

  auto last_heartbeat = std::chrono::steady_clock::now();
  for (;;) {
    pollfd fds[2] = {{watch.Descriptor(), POLLIN, 0}, {signals, POLLIN, 0}};
    ::poll(fds, 2, 1000);
    if (fds[1].revents & POLLIN) break;
    bool changed = false;
    if (fds[0].revents & POLLIN) {
      changed = watch.Drain();
      for (int i = 0; i < 10 && ::poll(fds, 1, kSettleMs) > 0; ++i) watch.Drain();
    }
    // A folder that is gone is looked at every second: the board says so, and sees it return.
    if (!watch.Watching()) {
      watch.Rewatch();
      changed = true;
    }
    if (changed) server.Publish(folder.Refresh());
    const auto now = std::chrono::steady_clock::now();
    if (now - last_heartbeat >= kHeartbeat) {
      server.Heartbeat();
      last_heartbeat = now;
    }
  }
  std::printf("%s: the board stops\n", kProgram);
  std::fflush(stdout);
  server.Stop();
  results::ReleaseSheetFonts();
  ::close(signals);
  return 0;
}

}  // namespace board
