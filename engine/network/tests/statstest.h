// What the statistics client's tests share: a client loaded from settings
// that name a local HTTP server or link peer, and a link peer (a reliable
// ENet server on 127.0.0.1) that answers each command line with the test's
// text on a thread of its own.
#pragma once

#include "engine/network/rstatsclient.h"
#include "engine/testing/rhttptestserver.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace statstest {

// A client from "statsclient.*" settings: enabled, on 127.0.0.1, with the
// ports given and more keys as dotted lines.
inline std::unique_ptr<RStatsClient>
MakeClient(const vtest::TempDir &dir, int httpPort, int linkPort = 0,
           const std::map<std::string, std::string> &more = {}) {
  QInfo info(dir.file("stats.ini").c_str(), QInfo::NO_WARN_MISSING);
  info.SetString("statsclient.enable", "1");
  info.SetString("statsclient.host", "127.0.0.1");
  info.SetInt("statsclient.port_http", httpPort);
  info.SetInt("statsclient.port", linkPort);
  if (linkPort) info.SetString("statsclient.use_http", "0");
  for (auto &kv : more) info.SetString(kv.first.c_str(), kv.second.c_str());
  auto client = std::make_unique<RStatsClient>();
  client->Load(&info, "statsclient");
  info.SetFlags(info.GetFlags() & ~QInfo::MODIFIED);
  return client;
}

// The target's path after the service's folder: "/didovedozid/ext_x.php?a=1"
// gives "ext_x.php?a=1".
inline std::string Tail(const std::string &target) {
  const size_t slash = target.find('/', 1);
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

// A link peer: every line it receives is noted and answered with
// answer(line) (an empty answer sends nothing back).
class LinkPeer {
public:
  explicit LinkPeer(std::function<std::string(const std::string &)> answer)
      : answer_(std::move(answer)) {
    qnInit();
    server_.Create(0, 4, 0x7f000001);
    port_ = server_.GetPort(); // read before the peer's thread owns the server
    thread_ = std::thread([this] { Run(); });
  }
  ~LinkPeer() {
    stop_ = true;
    thread_.join();
  }
  int Port() const { return port_; }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

private:
  void Run() {
    while (!stop_) {
      QNMessage *in = server_.Receive();
      if (!in) {
        server_.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      char text[2000] = {};
      in->Rewind(true);
      in->GetString(text, sizeof text);
      const int from = in->GetSender();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(text);
      }
      const std::string reply = answer_(text);
      if (reply.empty()) continue;
      QNMessage out;
      out.Clear(true);
      out.SetReliable();
      out.AddString(reply.c_str());
      server_.Send(&out, from);
      server_.Flush();
    }
  }

  std::function<std::string(const std::string &)> answer_;
  QNServer server_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

} // namespace statstest
