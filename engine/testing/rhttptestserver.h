// A small HTTP/1.0 server on 127.0.0.1 for tests and benchmarks that talk to
// a web service: a port of the system's choosing, one connection at a time
// on a thread of its own, each request's target (path and query) noted in
// order and answered by the test's handler.
//
//   RHttpTestServer server([](const std::string &target) {
//     return RHttpTestServer::Reply{200, "<rank>3</rank>"};
//   });
//   std::string base = "127.0.0.1:" + std::to_string(server.GetPort());
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RHttpTestServer {
public:
  struct Reply {
    int status = 200;
    std::string body;
    int delayMs = 0;   // wall-clock wait before answering
    bool hold = false; // answer only once Release is called
  };
  using Handler = std::function<Reply(const std::string &target)>;

  explicit RHttpTestServer(Handler handler);
  ~RHttpTestServer(); // releases a held request and stops

  int GetPort() const { return port_; }
  std::vector<std::string> GetTargets() const; // every request's target so far
  int GetAnswered() const { return answered_.load(); }
  void Release(); // lets held requests be answered
  // Waits (wall clock, at most ms) until n requests have been answered.
  bool WaitAnswered(int n, int ms) const;

private:
  void Serve();
  void Answer(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool releasedFlag_ = false;
  std::vector<std::string> targets_;
  std::thread thread_;
};
