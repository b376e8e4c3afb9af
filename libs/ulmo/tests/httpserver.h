// A small HTTP/1.0-style server on a loopback port for the client tests:
// one connection at a time, answered from a table of paths, every request
// recorded.
#pragma once

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ntest {

struct HttpRoute {
  int status = 200;
  std::string body;
  int delayMs = 0;        // before answering
  int claimedLength = -1; // Content-Length sent in place of the true one
  bool echo = false;      // body: method, a space, the request body
};

struct HttpRequestSeen {
  std::string method, path, body, head;
};

// The test's thread and the server's own thread share routes_ and seen_, both under m_; stop_ is
// atomic because it is read without that lock.
class HttpServer {
public:
  HttpServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back; port_ stays 0 if bind
    // or listen fails.
    a.sin_port = 0;
    if (bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(fd_, 8) == 0) {
      socklen_t len = sizeof a;
      getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
      port_ = ntohs(a.sin_port);
    }
    // Started last, since Run uses fd_ at once.
    thread_ = std::thread([this] { Run(); });
  }
  ~HttpServer() {
    // The flag must be set before the join, or Run would never end. Run sees it within one 20 ms
    // poll, but a request already being served is finished first. The socket is closed after the
    // join because Run still polls it until then.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  void Route(const std::string &path, const HttpRoute &r) {
    std::lock_guard<std::mutex> lk(m_);
    routes_[path] = r;
  }
  int Port() const { return port_; }
  std::string Url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<HttpRequestSeen> Seen() {
    std::lock_guard<std::mutex> lk(m_);
    return seen_;
  }

private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      Serve(c);
      close(c);
    }
  }

  // Reads a request head and its body (bounded in size and time).
  bool ReadRequest(int c, HttpRequestSeen &req) {
    std::string in;
    char buf[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t headEnd = std::string::npos;
    size_t want = 0;
    while (std::chrono::steady_clock::now() < until && in.size() < (1u << 20)) {
      // Complete once head, blank line and body are in: a 60-byte head with Content-Length 5 needs
      // 60 + 4 + 5 = 69 bytes.
      if (headEnd != std::string::npos && in.size() >= headEnd + 4 + want) break;
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, size_t(n));
      // Searches the whole buffer, so a blank line split between two recv calls is still found.
      if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != std::string::npos) {
        std::string head = in.substr(0, headEnd);
        size_t cl = head.find("Content-Length: ");
        // 16 is the length of "Content-Length: ". Without that header want stays 0 and reading
        // ends with the head.
        if (cl != std::string::npos) want = size_t(atoi(head.c_str() + cl + 16));
      }
    }
    if (headEnd == std::string::npos) return false;
    req.head = in.substr(0, headEnd);
    size_t sp1 = req.head.find(' ');
    size_t sp2 = req.head.find(' ', sp1 + 1);
    req.method = req.head.substr(0, sp1);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so this takes 4 characters from 4:
    // "/a?b".
    req.path = req.head.substr(sp1 + 1, sp2 - sp1 - 1);
    req.body = in.substr(headEnd + 4);
    return true;
  }

  void Serve(int c) {
    HttpRequestSeen req;
    if (!ReadRequest(c, req)) return;
    HttpRoute r;
    {
      std::lock_guard<std::mutex> lk(m_);
      // Recorded before the delay and the answer, so a request whose client gave up still shows in
      // Seen(). The lock ends with this block, so a delay doesn't hold up Route or Seen.
      seen_.push_back(req);
      // The query plays no part in the lookup: "/a?x=1" finds the route "/a", while seen_ keeps
      // the full path.
      std::string key = req.path.substr(0, req.path.find('?'));
      auto it = routes_.find(key);
      if (it != routes_.end())
        r = it->second;
      else
        r = HttpRoute{404, "no such page"};
    }
    if (r.echo) r.body = req.method + " " + req.body;
    if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    int length = r.claimedLength >= 0 ? r.claimedLength : int(r.body.size());
    std::string out =
        "HTTP/1.1 " + std::to_string(r.status) + (r.status == 200 ? " OK" : " Other") +
        "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n" + r.body;
    size_t off = 0;
    while (off < out.size()) {
      ssize_t n = send(c, out.data() + off, out.size() - off, MSG_NOSIGNAL);
      // MSG_NOSIGNAL turns a hung-up client into a failed send instead of a SIGPIPE that would end
      // the test program.
      if (n <= 0) break;
      off += size_t(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::map<std::string, HttpRoute> routes_;
  std::vector<HttpRequestSeen> seen_;
  std::thread thread_;
};

} // namespace ntest
