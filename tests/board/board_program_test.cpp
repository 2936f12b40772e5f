// The real kstx-results serve on the loopback interface: what it answers to requests good and
// bad, its event stream, a stop by signal, and the board in headless Chromium while a real
// collection on simulated units ends.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contest_screens/contest_flow_support.h"
#include "results/results_support.h"
#include "support/program_run.h"

namespace {

using Clock = std::chrono::steady_clock;
using kstx_test::ReadFile;
using kstx_test::WriteFile;

// kstx-results serve on a free loopback port, stopped by SIGTERM at the end.
class Board {
 public:
  // Forks and runs the program with its output going to a file, then reads the chosen port back
  // from the address printed there. When no address appears in time the constructor still returns
  // and Port() stays 0, so a test must check Port() before it connects.
  explicit Board(const std::string& dir, const std::vector<std::string>& extra = {}) {
    // The count gives each board in this process its own output file, so a second board cannot
    // pick up the port that the first one printed.
    out_ = kstx_test::TempFolder() + "/board-" + std::to_string(++count_) + ".out";
    // Port 0 lets the kernel choose a free port, so runs side by side do not collide; the real
    // number is known only from the printed address.
    std::vector<std::string> args = {kstx_test::BuildDir() + "/kstx-results", "--dir=" + dir,
                                     "serve", "--listen=127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      // A test that dies leaves no board behind.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      // Both stdout and stderr go to the file, so Output() also holds the message of a board that
      // failed to start.
      const int fd = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      // execv wants writable pointers ended by a null one. They point into the strings of args, so
      // args must not change once this loop has run.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // 200 tries 25 ms apart give the program about 5 s to print its address.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      const std::string text = ReadFile(out_);
      const size_t at = text.find("http://127.0.0.1:");
      // The searched text is 17 characters long, so atoi starts at the first digit of the port. It
      // gives 0 when no digit has been written yet, and the loop then tries again.
      if (at != std::string::npos) port_ = std::atoi(text.c_str() + at + 17);
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  // After Stop() pid_ is -1, so a test that stopped its board itself sends no second signal. The
  // check matters because kill() with -1 would signal every process the user may signal.
  ~Board() {
    if (pid_ > 0) Stop(SIGTERM);
  }
  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // The file is read afresh at each call, so after Stop() it also holds what the program printed
  // while ending.
  std::string Output() const { return ReadFile(out_); }
  // The exit status after the signal; -1 when it did not stop within 10 s.
  int Stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    // WNOHANG makes waitpid return at once while the program still runs; 1000 rounds of 10 ms make
    // up the 10 s.
    for (int i = 0; i < 1000; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        // The process is reaped here, so its number may be given to another process and must not
        // be signalled again.
        pid_ = -1;
        // A death by signal is reported as a shell does it: SIGTERM, 15, gives 143. A test that
        // wants 0 thus tells a clean exit from a program that was simply killed.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    // The blocking waitpid after SIGKILL has reaped the child, so no zombie is left and the
    // destructor has nothing to do.
    pid_ = -1;
    return -1;
  }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
  // 0 means that no address has been seen.
  int port_ = 0;
  std::string out_;
};

// Returns a connected socket that the caller must close, or -1 when the connection is refused; the
// socket is already closed in that case.
int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// send() may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; without it SIGPIPE would end the
// whole test program.
void SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;  // the server may close on a request it refuses
    at += static_cast<size_t>(n);
  }
}

// Reads what arrives until the connection closes, until `until` is seen, or the time is up.
std::string Receive(int fd, double seconds, const std::string& until = "") {
  std::string got;
  // The deadline covers the whole call, so a server that sends a few bytes at a time cannot
  // stretch it.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    // The time left can round down to 0 or fall below it, and poll() takes a negative time as
    // waiting for ever, hence the floor of 1 ms. A time-out and an error both end the loop with
    // what has arrived so far.
    if (::poll(&p, 1, std::max(ms, 1)) <= 0) break;
    char buf[65536];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    // All the text so far is searched, since the marker may be split between two reads. Bytes
    // after the marker that came in the same read are returned too.
    if (!until.empty() && got.find(until) != std::string::npos) break;
  }
  return got;
}

// The status codes of the responses in bytes, in order.
std::vector<int> Statuses(const std::string& bytes) {
  std::vector<int> codes;
  for (size_t at = bytes.find("HTTP/1."); at != std::string::npos;
       at = bytes.find("HTTP/1.", at + 1)) {
    // A status line counts only at the start or after a line break, so the same text in the middle
    // of a line of a body is ignored. The code begins 9 characters on, after "HTTP/1.1 ".
    if (at == 0 || bytes.compare(at - 2, 2, "\r\n") == 0 || bytes.compare(at - 1, 1, "\n") == 0)
      codes.push_back(std::atoi(bytes.c_str() + at + 9));
  }
  return codes;
}

// Sends the request, closes only the sending side, and reads until the server closes or the time
// is up. The text returned for a failed connection holds no status line, so Statuses() gives an
// empty list for it.
std::string Exchange(int port, const std::string& request, double seconds = 5) {
  const int fd = Connect(port);
  if (fd < 0) return "(no connection)";
  SendAll(fd, request);
  ::shutdown(fd, SHUT_WR);
  std::string got = Receive(fd, seconds);
  ::close(fd);
  return got;
}

// "Connection: close" makes the server close after its answer, which ends Receive() at once; a
// connection kept open would hold Exchange() for its full time.
std::string Get(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// Gives each test a contest folder whose one results file is a copy of the example in docs. The
// tests rely on its content, such as the pilots Alice and Bruno, so a change to the example can
// break them.
class BoardProgram : public ::testing::Test {
 protected:
  std::string dir = kstx_test::TempFolder() + "/contest";
  void SetUp() override {
    std::filesystem::create_directory(dir);
    WriteFile(dir + "/ZOL0001.txt", ReadFile(kstx_test::SourceDir() + "/docs/example_results.txt"));
  }
};

struct BadRequest {
  const char* name;
  std::string request;
  std::set<int> allowed;  // the status codes it may get
};

// A literal's bytes, NUL bytes in it included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's closing NUL, which is dropped: "X-A: b\0c\r\n\r\n" has N = 13 and gives
  // 12 bytes. A string made from the bare pointer would end at the inner NUL, after 6.
  return std::string(text, N - 1);
}

std::string Long(size_t n, char c = 'a') {
  return std::string(n, c);
}

// The names differ, so no two lines repeat a header. With n = 3000 the lines come to 64890 bytes.
std::string ManyHeaders(int n) {
  std::string h;
  for (int i = 0; i < n; ++i) h += "X-Header-" + std::to_string(i) + ": value\r\n";
  return h;
}

// Nothing but the board's own names, by GET or HEAD, is ever answered 200; no request reads a
// file: the folder's own files and the system's are 404 whatever the encoding.
TEST_F(BoardProgram, BadRequestsAreRefused) {
  Board board(dir);
  ASSERT_NE(board.Port(), 0) << board.Output();
  // Holds the rest of the request line and two headers, but not the empty line that ends them.
  // Each case can therefore add headers of its own and must then add the closing "\r\n" itself.
  const std::string h = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  std::vector<BadRequest> cases;
  for (const char* m :
       {"POST", "PUT", "DELETE", "PATCH", "OPTIONS", "TRACE", "PROPFIND", "MKCOL", "BREW", "get"}) {
    // Method names are case-sensitive, so "get" is an unknown method and not another way to write
    // GET.
    cases.push_back({m, std::string(m) + " /" + h + "Content-Length: 0\r\n\r\n", {405, 400}});
  }
  cases.push_back({"CONNECT", "CONNECT 127.0.0.1:22" + h + "\r\n", {405, 400}});
  cases.push_back({"POST with a body", "POST /" + h + "Content-Length: 5\r\n\r\nhello", {405}});
  // The list mixes files by name, ways up and out of the folder, plain or encoded once or twice,
  // and near misses of listed names, such as a leading zero, a capital or a slash at the end. The
  // number of twenty nines does not fit in 64 bits.
  for (const char* path : {"/ZOL0001.txt",
                           "/TFile.num",
                           "/Active.zol",
                           "/etc/passwd",
                           "/../ZOL0001.txt",
                           "/contest/../ZOL0001.txt",
                           "/%2e%2e/ZOL0001.txt",
                           "/%2E%2E%2FZOL0001.txt",
                           "/..%2fZOL0001.txt",
                           "/..%5cZOL0001.txt",
                           "/%252e%252e%252fZOL0001.txt",
                           "/%c0%ae%c0%ae/ZOL0001.txt",
                           "/contest/1/../../ZOL0001.txt",
                           "//etc/passwd",
                           "/./",
                           "/contest%2f1",
                           "/contest/1%00",
                           "/contest/1%00.txt",
                           "/%00",
                           "/contest/01",
                           "/contest/1.txt",
                           "/pilot/../../etc/passwd",
                           "/pilot/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
                           "/board.js/",
                           "/Season",
                           "/season/",
                           "/contest/-1",
                           "/contest/99999999999999999999",
                           "*"}) {
    cases.push_back({path, "GET " + std::string(path) + h + "\r\n", {404, 400}});
  }
  // libmicrohttpd ends the path at a NUL byte: what is before it is looked up like any other
  // path, a listed page or 404, never a file.
  cases.push_back({"a NUL in the path", Bytes("GET /x\0/../contest/1") + h + "\r\n", {400, 404}});
  // Cut at the NUL this path is /contest/1, a listed page, so 200 is allowed here; the check below
  // that no results file comes back still applies.
  cases.push_back(
      {"a NUL after a name", Bytes("GET /contest/1\0.txt") + h + "\r\n", {200, 400, 404}});
  // The board reads no header but Content-Length and Transfer-Encoding.
  cases.push_back({"a NUL in a header", "GET /" + h + Bytes("X-A: b\0c\r\n\r\n"), {200, 400}});
  cases.push_back({"an over-long path", "GET /" + Long(20000) + h + "\r\n", {400, 404, 414, 431}});
  cases.push_back({"a long path", "GET /contest/" + Long(600, '1') + h + "\r\n", {404}});
  cases.push_back(
      {"an over-long header", "GET /" + h + "X-Long: " + Long(40000) + "\r\n\r\n", {400, 431}});
  cases.push_back({"many headers", "GET /" + h + ManyHeaders(3000) + "\r\n", {400, 431}});
  cases.push_back({"a body on GET", "GET /" + h + "Content-Length: 5\r\n\r\nhello", {400}});
  cases.push_back({"a chunked body on GET",
                   "GET /" + h + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
                   {400}});
  cases.push_back({"no Host in HTTP/1.1", "GET / HTTP/1.1\r\n\r\n", {400}});
  cases.push_back({"HTTP/2.0 by text", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", {400, 505}});
  // The server may answer 400 or close without a word; 0 stands for a reply that holds no status
  // line.
  cases.push_back(
      {"not HTTP", Bytes("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n"), {400, 0}});
  for (const BadRequest& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reply = Exchange(board.Port(), c.request);
    const std::vector<int> codes = Statuses(reply);
    // Only the first status counts, since bytes left over from a refused request may be answered
    // as a request of their own.
    const int code = codes.empty() ? 0 : codes.front();
    EXPECT_TRUE(c.allowed.count(code)) << "got " << code << ":\n" << reply.substr(0, 300);
    EXPECT_EQ(reply.find("RESULTS IN ORDER OF MERIT"), std::string::npos) << "no file is read";
    // The headers are asked for on 404 and 405 only; a 400 may come without them.
    if (code == 404 || code == 405) {
      EXPECT_NE(reply.find("Content-Security-Policy: default-src 'self'\r\n"), std::string::npos);
      EXPECT_NE(reply.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
    }
    if (code == 405) {
      EXPECT_NE(reply.find("Allow: GET, HEAD\r\n"), std::string::npos);
    }
  }
  // The board is still there for everyone else.
  EXPECT_EQ(Statuses(Exchange(board.Port(), Get("/"))), std::vector<int>{200});
}

// Asks for the 12 names by GET and by HEAD, on a new connection each time, and wants the same
// status and headers from both.
TEST_F(BoardProgram, EveryListedNameHasItsTypeAndTheHeaders) {
  Board board(dir);
  ASSERT_NE(board.Port(), 0) << board.Output();
  const struct {
    const char* path;
    const char* type;
  } names[] = {
      {"/", "text/html; charset=utf-8"},
      {"/season", "text/html; charset=utf-8"},
      {"/contest/1", "text/html; charset=utf-8"},
      {"/pilot/Alice", "text/html; charset=utf-8"},
      {"/contest/1.csv", "text/csv; charset=utf-8"},
      {"/season.csv", "text/csv; charset=utf-8"},
      {"/contest/1.pdf", "application/pdf"},
      {"/season.pdf", "application/pdf"},
      {"/board.js", "text/javascript; charset=utf-8"},
      {"/board.css", "text/css; charset=utf-8"},
      {"/page.css", "text/css; charset=utf-8"},
      {"/qr.svg", "image/svg+xml"},
  };
  for (const auto& n : names) {
    for (const char* method : {"GET", "HEAD"}) {
      SCOPED_TRACE(std::string(method) + " " + n.path);
      const std::string reply =
          Exchange(board.Port(), std::string(method) + " " + n.path +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
      EXPECT_EQ(Statuses(reply), std::vector<int>{200}) << reply.substr(0, 300);
      // The line break in the searched text pins the end of the value, so a type with anything
      // added after it fails.
      EXPECT_NE(reply.find("Content-Type: " + std::string(n.type) + "\r\n"), std::string::npos);
      EXPECT_NE(reply.find("Content-Security-Policy: default-src 'self'\r\n"), std::string::npos);
      EXPECT_NE(reply.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
      const size_t end = reply.find("\r\n\r\n");
      if (std::string(method) == "HEAD") {
        // The empty line that ends the headers is 4 bytes long, so on HEAD the reply must stop
        // right after it.
        EXPECT_EQ(end + 4, reply.size()) << "no body on HEAD";
      }
    }
  }
}

// Connections kept for the next request in HTTP/1.1 and (asked) in 1.0, pipelined requests
// answered in order, and a request never finished dropped at the time-out while the others are
// served.
TEST_F(BoardProgram, KeepAlivePipeliningAndAHalfSentRequest) {
  Board board(dir);
  ASSERT_NE(board.Port(), 0) << board.Output();
  {
    const int fd = Connect(board.Port());
    for (int i = 0; i < 3; ++i) {
      SendAll(fd, "GET /season.csv HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      // The connection stays open after the answer, so Receive() needs a text from the body to
      // stop at; without it each round would last the full 5 s.
      EXPECT_EQ(Statuses(Receive(fd, 5, "Bruno")), std::vector<int>{200}) << "request " << i;
    }
    ::close(fd);
  }
  {
    const int fd = Connect(board.Port());
    for (int i = 0; i < 2; ++i) {
      SendAll(fd, "GET /season.csv HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
      EXPECT_EQ(Statuses(Receive(fd, 5, "Bruno")), std::vector<int>{200}) << "1.0, " << i;
    }
    SendAll(fd, "GET /season.csv HTTP/1.0\r\n\r\n");
    // No marker is given here: the read is meant to end when the server closes the connection.
    const std::string last = Receive(fd, 5);
    EXPECT_EQ(Statuses(last), std::vector<int>{200});
    EXPECT_EQ(Receive(fd, 1), "") << "1.0 without keep-alive closes";
    ::close(fd);
  }
  {
    std::string pipelined;
    for (const char* p : {"/season.csv", "/nothing", "/contest/1.csv", "/board.css"})
      pipelined += "GET " + std::string(p) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // The last request asks for the close, which ends Exchange(). The 404 in second place shows
    // that answers keep the order of the requests and that an unknown name does not end the
    // connection. Statuses() sees a status line only after a line break, so the bodies before it
    // must end with one.
    pipelined += Get("/qr.svg");
    const std::string reply = Exchange(board.Port(), pipelined);
    EXPECT_EQ(Statuses(reply), (std::vector<int>{200, 404, 200, 200, 200})) << reply;
  }
  const int stuck = Connect(board.Port());
  // The last header has no end, so the server has to keep waiting for the rest of this request.
  SendAll(stuck, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
  const auto start = Clock::now();
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(Statuses(Exchange(board.Port(), Get("/"), 2)), std::vector<int>{200}) << i;
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the others were held up";
  // The 20 s are more than the upper limit of 15 s below, so a connection that is never dropped
  // fails there. The time held is counted from just after the unfinished request was sent and
  // includes the 20 exchanges.
  const std::string left = Receive(stuck, 20);
  const double held = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(left.find("200 OK"), std::string::npos);
  EXPECT_GE(held, 8.0) << "dropped before its time-out";
  EXPECT_LE(held, 15.0) << "not dropped at its time-out";
  ::close(stuck);
}

// The stream sends the site's version at once, and a new one within 2 s of a results file's
// rename into the folder; a stop by signal ends the streams and the program cleanly.
TEST_F(BoardProgram, EventsFollowTheFolderAndASignalStopsCleanly) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // The second round uses the same folder, so the file left by the first must go before the new
    // board starts; otherwise the rename would not add a contest. On the first round there is
    // nothing to remove, which is no error.
    std::filesystem::remove(dir + "/ZOL0002.txt");
    Board board(dir);
    ASSERT_NE(board.Port(), 0) << board.Output();
    const int fd = Connect(board.Port());
    SendAll(fd, "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n");
    // An empty line ends an event. The headers end with "\r\n\r\n", which does not contain "\n\n",
    // so the read goes on past them to the first event.
    const std::string first = Receive(fd, 5, "\n\n");
    EXPECT_NE(first.find("Content-Type: text/event-stream"), std::string::npos) << first;
    const size_t at = first.find("data: ");
    ASSERT_NE(at, std::string::npos) << first;
    // Skips the 6 characters of "data: " and keeps the next 16 as the version to compare with.
    const std::string version = first.substr(at + 6, 16);
    // The file is written under another name and then renamed, so the board never sees ZOL0002.txt
    // half written.
    WriteFile(dir + "/ZOL0002.new", ReadFile(dir + "/ZOL0001.txt"));
    std::filesystem::rename(dir + "/ZOL0002.new", dir + "/ZOL0002.txt");
    const auto renamed = Clock::now();
    const std::string next = Receive(fd, 2, "\n\n");
    EXPECT_LT(Clock::now() - renamed, std::chrono::seconds(2));
    ASSERT_NE(next.find("data: "), std::string::npos) << next;
    EXPECT_EQ(next.find(version), std::string::npos) << "a new version";
    EXPECT_NE(Exchange(board.Port(), Get("/")).find("results of ZOL0002"), std::string::npos);
    // The event stream is still open here, as fd is closed only afterwards, so this also shows
    // that a connected browser does not hold up the stop.
    EXPECT_EQ(board.Stop(signal), 0) << board.Output();
    EXPECT_NE(board.Output().find("the board stops"), std::string::npos) << board.Output();
    ::close(fd);
  }
}

TEST_F(BoardProgram, PrintsItsAddressesAndAQrCode) {
  Board board(dir);
  ASSERT_NE(board.Port(), 0) << board.Output();
  const std::string out = board.Output();
  EXPECT_NE(out.find("the results board of " + dir + " is at"), std::string::npos) << out;
  // U+2580 is the upper half block, with which one line of text can show two rows of the code.
  EXPECT_NE(out.find("\u2580"), std::string::npos) << "QR code in blocks: " << out;
  EXPECT_NE(out.find("Press Ctrl-C to stop the board."), std::string::npos) << out;
}

// No board is left running here: RunCommand gives an exit code, so a case has to be refused and
// end by itself. The message is looked for on stderr.
TEST(BoardOptions, UsageErrors) {
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"serve --listen=nonsense", "--listen needs ADDRESS:PORT"},
      {"serve --listen=127.0.0.1:99999", "a port from 0 to 65535"},
      {"serve --listen=300.1.1.1:80", "is not an IPv4 address"},
      {"serve ZOL0001.txt", "serve takes no FILE"},
      {"csv --listen=:8080", "--listen goes with serve only"},
      {"serve --pdf", "--pdf, --html and --csv go with season only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = kstx_test::RunCommand(kstx_test::Quote(kstx_test::BuildDir() + "/kstx-results") +
                                         " " + c.args);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// The board in a real browser: opened before the collection ends, it shows the new ranking
// within 2 s of kstx renaming the results file into the folder, without a reload.
TEST(BoardBrowser, ShowsTheCollectionsResultsLive) {
  if (kstx_test::RunCommand("command -v chromium").exit_code != 0)
    GTEST_SKIP() << "chromium is not installed";
  flow::ContestFolder f;
  WriteFile(f.Path("Event.txt"), "title = Spring Cup\nvenue = Long Field\n");
  // Anna and Ben fill one team of two. The third name has angle brackets, which HTML must escape,
  // and which the shell command below has to quote so that they are not taken as redirections.
  WriteFile(f.Path("teams.txt"), "Anna = Falcons\nBen = Falcons\nPilot <3> = Kites\n");
  Board board(f.Dir(), {"--teams=teams.txt", "--team-size=2"});
  ASSERT_NE(board.Port(), 0) << board.Output();
  const std::string shots = kstx_test::BuildDir() + "/board-shots";
  std::filesystem::create_directories(shots);
  const std::string result = kstx_test::TempFolder() + "/browser.json";
  const std::string ready = kstx_test::TempFolder() + "/browser-ready";
  const std::string command =
      "python3 " + kstx_test::Quote(kstx_test::SourceDir() + "/tests/board/board_browser.py") +
      " " + kstx_test::Quote(board.Url()) + " " + kstx_test::Quote(f.Dir()) +
      " ZOL0001.txt 'Pilot <3>' " + kstx_test::Quote(shots) + " >" + kstx_test::Quote(result) +
      " 2>&1";
  // system() blocks until the script ends, so it runs in its own thread while this one flies the
  // contest. The thread uses command by reference, so command must outlive it.
  std::thread browser([&] { std::system(command.c_str()); });
  // Destroying a thread that is still joinable ends the whole program, so this joins it if the
  // test leaves early, by an exception for instance. It is declared after browser and is therefore
  // destroyed first.
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{browser};
  // Waits up to 30 s for the browser-ready file, so that the page is open before the results
  // exist; after that the collection starts in either case.
  for (int i = 0; i < 600 && !kstx_test::Exists(ready); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  results_test::FlyContest(f, {{{{2, 3}}, 40}, {{{1, 1}, {3, 2}}, 60}, {{{1, 4}}, 50}},
                           {"Anna", "Ben", "Pilot <3>"});
  // The result file is complete only when the command has ended, so it must not be read before
  // this.
  browser.join();
  const std::string json = ReadFile(result);
  EXPECT_EQ(json.find("\"error\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"kept\": true"), std::string::npos) << "no reload: " << json;
  const size_t at = json.find("\"seconds\": ");
  ASSERT_NE(at, std::string::npos) << json;
  // The number begins 11 characters on, after "seconds" in its quotes, the colon and the space.
  EXPECT_LT(std::atof(json.c_str() + at + 11), 2.0) << json;
  EXPECT_NE(json.find("results of ZOL0001, 14:07"), std::string::npos) << json;
  const std::string front = Exchange(board.Port(), Get("/"));
  EXPECT_NE(front.find("<title>Spring Cup</title>"), std::string::npos) << front;
  // The team name stands only in teams.txt, so finding it shows that the --teams option took
  // effect.
  EXPECT_NE(Exchange(board.Port(), Get("/season")).find("Falcons"), std::string::npos)
      << "the team table of the season";
  EXPECT_EQ(json.find("\"scroll_width\": 4"), std::string::npos) << "wider than 390 px: " << json;
  // The QR code on the board's page, as the phone's camera reads it from the screen.
  if (kstx_test::RunCommand("command -v zbarimg").exit_code == 0) {
    // zbarimg prints the decoded text and a line break, so the code must hold exactly the address
    // with its port and closing slash.
    EXPECT_EQ(
        kstx_test::RunCommand("zbarimg -q --raw " + kstx_test::Quote(shots + "/board_390.png")).out,
        board.Url() + "\n");
  }
}

}  // namespace
