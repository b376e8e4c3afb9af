/*
 * Runs a loopback HTTP server whose single thread accepts a connection, reads the request head,
 * notes its target, asks the handler for a reply and sends it before accepting the next. The
 * test's thread shares the targets and the release flag with it under mutex_, while stop_ and
 * answered_ are atomics. One held or delayed reply therefore keeps later connections waiting.
 */
#include "engine/testing/rhttptestserver.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RHttpTestServer::RHttpTestServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  // On failure port_ stays 0 and no thread starts, which the destructor's checks allow for.
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0)
    return;
  socklen_t len = sizeof addr;
  // Port 0 let the system choose, so the real number has to be read back.
  getsockname(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RHttpTestServer::~RHttpTestServer() {
  // stop_ and Release come before join, or a held reply would block it for good; the socket closes
  // last because Serve still polls it.
  stop_ = true;
  Release();
  if (thread_.joinable()) thread_.join();
  if (listenFd_ >= 0) close(listenFd_);
}

std::vector<std::string> RHttpTestServer::GetTargets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return targets_;
}

void RHttpTestServer::Release() {
  std::lock_guard<std::mutex> lock(mutex_);
  releasedFlag_ = true;
  released_.notify_all();
}

bool RHttpTestServer::WaitAnswered(int n, int ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (answered_.load() < n) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void RHttpTestServer::Serve() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms limit lets an idle loop notice stop_.
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd);
    close(fd);
  }
}

void RHttpTestServer::Answer(int fd) {
  // The request head, up to its blank line (a GET has no body).
  std::string head;
  char buf[1024];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    pollfd p{fd, POLLIN, 0};
    // A client silent for 2 s is dropped, with no target noted and no answer counted.
    if (poll(&p, 1, 2000) <= 0) return;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, size_t(n));
  }
  const size_t sp1 = head.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  const std::string target =
      sp2 == std::string::npos ? std::string() : head.substr(sp1 + 1, sp2 - sp1 - 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    targets_.push_back(target);
  }
  const Reply reply = handler_(target);
  if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
  if (reply.hold) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag is not cleared again, so after one Release later held replies go straight out.
    released_.wait(lock, [this] { return releasedFlag_; });
  }
  std::string out =
      "HTTP/1.0 " + std::to_string(reply.status) + (reply.status == 200 ? " OK" : " Not Found") +
      "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(reply.body.size()) +
      "\r\nConnection: close\r\n\r\n" + reply.body;
  size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
    // would end the test.
    const ssize_t n = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  answered_++;
}
