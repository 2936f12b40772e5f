#include "board/board_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace board {

namespace {

// What every response carries: the board serves only its own resources, and each as the type
// it names.
void AddHeaders(MHD_Response* r, const std::string& type) {
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
  MHD_add_response_header(r, "Content-Security-Policy", "default-src 'self'");
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(r, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
}

MHD_Response* TextResponse(const char* text, const char* type = "text/plain; charset=utf-8") {
  MHD_Response* r = MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text),
                                                    MHD_RESPMEM_PERSISTENT);
  AddHeaders(r, type);
  return r;
}

// The responses of one site, made once and queued to every request for them.
struct Published {
  std::shared_ptr<const Site> site;
  std::map<std::string, MHD_Response*> responses;

  explicit Published(std::shared_ptr<const Site> s) : site(std::move(s)) {
    for (const auto& [path, doc] : site->documents) {
      // Each response keeps its document alive while any connection still sends it.
      auto* keep = new std::shared_ptr<const Document>(doc);
      MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
          doc->body.size(), const_cast<char*>(doc->body.data()),
          [](void* cls) { delete static_cast<std::shared_ptr<const Document>*>(cls); }, keep);
      AddHeaders(r, doc->type);
      if (!doc->download.empty()) {
        MHD_add_response_header(r, "Content-Disposition",
                                ("attachment; filename=\"" + doc->download + "\"").c_str());
      }
      responses[path] = r;
    }
  }
  ~Published() {
    for (auto& [path, r] : responses) MHD_destroy_response(r);
  }
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;
};

}  // namespace

struct Stream;

struct BoardServer::State {
  MHD_Daemon* daemon = nullptr;
  ServerLimits limits;
  bool every_address = false;
  MHD_Response* not_found = nullptr;
  MHD_Response* not_allowed = nullptr;
  MHD_Response* bad_request = nullptr;
  MHD_Response* busy = nullptr;
  MHD_Response* events_head = nullptr;

  mutable std::mutex mutex;  // guards what follows
  std::shared_ptr<const Published> published;
  std::string version;
  unsigned heartbeat = 0;
  bool stopping = false;
  std::set<Stream*> streams;
  std::vector<Stream*> suspended;

  // Lets every suspended stream run again (mutex held).
  void ResumeAll();
};

// One open event stream.
struct Stream {
  BoardServer::State* state = nullptr;
  MHD_Connection* connection = nullptr;
  std::string sent_version;
  unsigned heartbeat = 0;
  bool started = false;
  std::string pending;  // bytes of an event not yet sent
};

namespace {

// Sends the site's version when the stream starts and after each change, a comment for each
// heartbeat, and otherwise waits suspended.
ssize_t ReadStream(void* cls, uint64_t, char* buf, size_t max) {
  auto* st = static_cast<Stream*>(cls);
  BoardServer::State& s = *st->state;
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.stopping) return MHD_CONTENT_READER_END_OF_STREAM;
  if (st->pending.empty()) {
    if (!st->started) {
      st->started = true;
      st->heartbeat = s.heartbeat;
      st->pending = "retry: 3000\n";
    }
    if (st->sent_version != s.version) {
      st->sent_version = s.version;
      st->pending += "data: " + s.version + "\n\n";
    } else if (st->heartbeat != s.heartbeat) {
      st->heartbeat = s.heartbeat;
      st->pending += ":\n\n";
    }
  }
  if (st->pending.empty()) {
    MHD_suspend_connection(st->connection);
    s.suspended.push_back(st);
    return 0;
  }
  const size_t n = std::min(max, st->pending.size());
  std::memcpy(buf, st->pending.data(), n);
  st->pending.erase(0, n);
  return static_cast<ssize_t>(n);
}

void FreeStream(void* cls) {
  auto* st = static_cast<Stream*>(cls);
  {
    std::lock_guard<std::mutex> lock(st->state->mutex);
    st->state->streams.erase(st);
    auto& v = st->state->suspended;
    v.erase(std::remove(v.begin(), v.end(), st), v.end());
  }
  delete st;
}

MHD_Result OpenStream(BoardServer::State* s, MHD_Connection* c, bool head) {
  if (head) return MHD_queue_response(c, MHD_HTTP_OK, s->events_head);
  auto* st = new Stream;
  st->state = s;
  st->connection = c;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->stopping || s->streams.size() >= s->limits.event_streams) {
      delete st;
      return MHD_queue_response(c, MHD_HTTP_SERVICE_UNAVAILABLE, s->busy);
    }
    s->streams.insert(st);
  }
  MHD_Response* r =
      MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 1024, &ReadStream, st, &FreeStream);
  AddHeaders(r, "text/event-stream");
  // A stream is quiet between events: its heartbeat, not the idle time-out, finds a lost client.
  MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
  const MHD_Result queued = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return queued;
}

bool IsMethod(const char* method, const char* name) {
  return std::strcmp(method, name) == 0;
}

// Request paths are looked up exactly as they came: %XX is never decoded, so no encoding of
// "/", "." or NUL can reach anything but a lookup that fails.
size_t KeepEscapes(void*, MHD_Connection*, char* s) {
  return std::strlen(s);
}

MHD_Result Answer(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                  const char*, size_t* upload_size, void** request) {
  auto* s = static_cast<BoardServer::State*>(cls);
  const bool head = IsMethod(method, MHD_HTTP_METHOD_HEAD);
  if (!head && !IsMethod(method, MHD_HTTP_METHOD_GET)) {
    return MHD_queue_response(c, MHD_HTTP_METHOD_NOT_ALLOWED, s->not_allowed);
  }
  static int started, body_seen;
  if (*request == nullptr) {
    // A GET says it has no body; one that announces a body is refused before it is read.
    const char* length =
        MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* chunked =
        MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if (chunked || (length && std::strcmp(length, "0") != 0)) {
      return MHD_queue_response(c, MHD_HTTP_BAD_REQUEST, s->bad_request);
    }
    // Answered once the request is whole, so that the connection can be kept for the next.
    *request = &started;
    return MHD_YES;
  }
  if (*upload_size != 0) {
    *upload_size = 0;
    *request = &body_seen;
    return MHD_YES;
  }
  if (*request == &body_seen) return MHD_queue_response(c, MHD_HTTP_BAD_REQUEST, s->bad_request);
  if (std::strcmp(url, "/events") == 0) return OpenStream(s, c, head);
  std::shared_ptr<const Published> p;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    p = s->published;
  }
  if (p) {
    const auto it = p->responses.find(url);
    if (it != p->responses.end()) return MHD_queue_response(c, MHD_HTTP_OK, it->second);
  }
  return MHD_queue_response(c, MHD_HTTP_NOT_FOUND, s->not_found);
}

// "HOST:PORT", "[V6]:PORT" or ":PORT" (every address, IPv6 and IPv4).
bool ParseListen(const std::string& text, sockaddr_storage* addr, bool* every, std::string* error) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    *error = "--listen needs ADDRESS:PORT, e.g. 0.0.0.0:8080 or :8080";
    return false;
  }
  const std::string port_text = text.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5 ||
      port_text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port_text) > 65535) {
    *error = "--listen needs a port from 0 to 65535";
    return false;
  }
  const auto port = htons(static_cast<uint16_t>(std::stoi(port_text)));
  std::string host = text.substr(0, colon);
  std::memset(addr, 0, sizeof *addr);
  *every = host.empty() || host == "0.0.0.0" || host == "[::]";
  if (host.empty() || (host.size() > 2 && host.front() == '[' && host.back() == ']')) {
    if (!host.empty()) host = host.substr(1, host.size() - 2);
    auto* a6 = reinterpret_cast<sockaddr_in6*>(addr);
    a6->sin6_family = AF_INET6;
    a6->sin6_port = port;
    if (host.empty()) {
      a6->sin6_addr = in6addr_any;
    } else if (::inet_pton(AF_INET6, host.c_str(), &a6->sin6_addr) != 1) {
      *error = "--listen: " + host + " is not an IPv6 address";
      return false;
    }
    return true;
  }
  auto* a4 = reinterpret_cast<sockaddr_in*>(addr);
  a4->sin_family = AF_INET;
  a4->sin_port = port;
  if (::inet_pton(AF_INET, host.c_str(), &a4->sin_addr) != 1) {
    *error = "--listen: " + host + " is not an IPv4 address (an IPv6 address goes in [ ])";
    return false;
  }
  return true;
}

}  // namespace

void BoardServer::State::ResumeAll() {
  for (Stream* st : suspended) MHD_resume_connection(st->connection);
  suspended.clear();
}

BoardServer::BoardServer() : state_(std::make_unique<State>()) {}

BoardServer::~BoardServer() {
  Stop();
}

bool BoardServer::Start(const std::string& listen, const ServerLimits& limits, std::string* error) {
  State& s = *state_;
  s.limits = limits;
  sockaddr_storage addr;
  if (!ParseListen(listen, &addr, &s.every_address, error)) return false;
  s.not_found = TextResponse("not found\n");
  s.not_allowed = TextResponse("only GET and HEAD\n");
  MHD_add_response_header(s.not_allowed, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  s.bad_request = TextResponse("bad request\n");
  s.busy = TextResponse("too many open event streams\n");
  MHD_add_response_header(s.busy, MHD_HTTP_HEADER_RETRY_AFTER, "10");
  s.events_head = TextResponse("", "text/event-stream");
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  if (addr.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (listen.rfind(':', 0) == 0 || listen.rfind("[::]:", 0) == 0) flags |= MHD_USE_DUAL_STACK;
  const MHD_OptionItem options[] = {
      {MHD_OPTION_SOCK_ADDR, 0, &addr},
      {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(limits.threads), nullptr},
      // Each thread of the pool takes its share of the connection limit.
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(limits.connections), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(limits.per_address), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.timeout_seconds), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.header_bytes), nullptr},
      {MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr},
      // HTTP/1.1 without Host, and blanks in the path, are refused.
      {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
      {MHD_OPTION_UNESCAPE_CALLBACK, reinterpret_cast<intptr_t>(&KeepEscapes), nullptr},
      {MHD_OPTION_END, 0, nullptr}};
  s.daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Answer, &s, MHD_OPTION_ARRAY, options,
                              MHD_OPTION_END);
  if (!s.daemon && (flags & MHD_USE_DUAL_STACK)) {
    // No IPv6 on this machine: every IPv4 address.
    auto* a4 = reinterpret_cast<sockaddr_in*>(&addr);
    const in_port_t port = reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port;
    std::memset(&addr, 0, sizeof addr);
    a4->sin_family = AF_INET;
    a4->sin_port = port;
    a4->sin_addr.s_addr = htonl(INADDR_ANY);
    flags &= ~static_cast<unsigned>(MHD_USE_DUAL_STACK);
    s.daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Answer, &s, MHD_OPTION_ARRAY, options,
                                MHD_OPTION_END);
  }
  if (!s.daemon) {
    *error = "cannot listen on " + listen + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int BoardServer::Port() const {
  if (!state_->daemon) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(state_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

bool BoardServer::ListensOnEveryAddress() const {
  return state_->every_address;
}

void BoardServer::Publish(std::shared_ptr<const Site> site) {
  auto p = std::make_shared<const Published>(std::move(site));
  std::lock_guard<std::mutex> lock(state_->mutex);
  const bool changed = p->site->version != state_->version;
  state_->published = p;
  if (changed) {
    state_->version = p->site->version;
    state_->ResumeAll();
  }
}

void BoardServer::Heartbeat() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  ++state_->heartbeat;
  state_->ResumeAll();
}

int BoardServer::OpenStreams() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return static_cast<int>(state_->streams.size());
}

void BoardServer::Stop() {
  State& s = *state_;
  if (s.daemon) {
    {
      std::lock_guard<std::mutex> lock(s.mutex);
      s.stopping = true;
      s.ResumeAll();
    }
    // The streams end at their next read; the daemon stops with none of them suspended.
    for (int i = 0; i < 200 && OpenStreams() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard<std::mutex> lock(s.mutex);
      s.ResumeAll();
    }
    MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
  }
  for (MHD_Response** r : {&s.not_found, &s.not_allowed, &s.bad_request, &s.busy, &s.events_head}) {
    if (*r) MHD_destroy_response(*r);
    *r = nullptr;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  s.published.reset();
}

}  // namespace board
