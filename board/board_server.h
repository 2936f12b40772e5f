// The board's HTTP server, on libmicrohttpd: GET and HEAD of the names in the site's table, and
// /events, a Server-Sent Events stream that sends the site's version when it connects and again
// at every change. Nothing else: other methods are 405, other names 404, a GET with a body 400.
//
// It runs on libmicrohttpd's own threads (a small pool, each polling with epoll), so a slow or
// stuck client holds up no other; an event stream waits suspended, using no thread, until the
// site changes or its heartbeat is due.
#pragma once

#include <memory>
#include <string>

#include "board/board_site.h"

namespace board {

struct ServerLimits {
  unsigned connections = 2000;    // open connections in all
  unsigned per_address = 1000;    // open connections from one address
  unsigned timeout_seconds = 10;  // an idle connection, or a request not sent whole, is closed
  unsigned header_bytes = 16384;  // the request line and headers
  unsigned event_streams = 1500;  // open event streams; more are answered 503
  unsigned threads = 4;
};

class BoardServer {
 public:
  BoardServer();
  ~BoardServer();
  BoardServer(const BoardServer&) = delete;
  BoardServer& operator=(const BoardServer&) = delete;

  // Listens on the address ("127.0.0.1:8080", "[::]:8080", ":8080" for every address); false
  // with error set when it cannot. Port 0 takes a free port: Port() says which.
  bool Start(const std::string& listen, const ServerLimits& limits, std::string* error);
  int Port() const;
  bool ListensOnEveryAddress() const;

  // Serves site from now on; streams are told when its version is another than before.
  void Publish(std::shared_ptr<const Site> site);
  // Sends a comment on every open stream, so that streams whose client went away are closed.
  void Heartbeat();
  int OpenStreams() const;

  void Stop();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace board
