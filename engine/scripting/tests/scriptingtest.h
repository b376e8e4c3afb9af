// What the scripting tests share: the core tests' manual millisecond clock
// under QTimer, a stand-in for the manager as the interpreter sees it (its console, a
// track or not, and the services' calls in order), UDP peers on loopback
// addresses, and the console's lines.
#pragma once

#include "engine/core/tests/coretest.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "ulmo/qnsocket.h"

#include <arpa/inet.h>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stest {

// The manager's side of the hooks.
struct Manager {
  RConsole *console = nullptr;
  bool track = false;
  int gameState = 0;
  bool paused = false;
  std::vector<std::string> calls; // services called, with their text
  RControllerEngine *controllerEngine = nullptr;
  QPMD *board = nullptr;
};

inline Manager &TheManager() {
  static Manager m;
  return m;
}

// The manager's services as the tests' manager answers them; the rest are
// missing.
class ManagerHooks final : public RNoScriptingHooks {
public:
  RConsole *Console() override { return TheManager().console; }
  bool HasTrack() override { return TheManager().track; }
  int GameState() override { return TheManager().gameState; }
  bool Pause(bool on) override {
    bool wasRunning = !TheManager().paused;
    TheManager().paused = on;
    TheManager().calls.push_back(on ? "pause(true)" : "pause(false)");
    return wasRunning;
  }
  bool IsPaused() override { return TheManager().paused; }
  void StartSlaves() override { TheManager().calls.push_back("startSlaves"); }
  void StopSlaves() override { TheManager().calls.push_back("stopSlaves"); }
  bool SwitchAutoJoinHost(const char *host) override {
    TheManager().calls.push_back(std::string("switchAutoJoinHost ") + host);
    return false;
  }
  void SendToSlaves(const char *text) override {
    TheManager().calls.push_back(std::string("sendToSlaves ") + text);
  }
  void SendCommandToClients(const char *text) override {
    TheManager().calls.push_back(std::string("sendCommandToClients ") + text);
  }
  void SendChat(const char *text) override {
    TheManager().calls.push_back(std::string("sendChat ") + text);
  }
  RControllerEngine *ControllerEngine() override { return TheManager().controllerEngine; }
  QPMD *Board() override { return TheManager().board; }

  static ManagerHooks &Get() {
    static ManagerHooks hooks;
    return hooks;
  }
};

class ScriptingTest : public coretest::CoreTest {
protected:
  void SetUp() override {
    CoreTest::SetUp();
    ForgetManager();
  }
  void TearDown() override {
    ForgetManager();
    consoles_.clear();
    CoreTest::TearDown();
  }

  // A console of 10 lines; with ENABLED its socket takes a port of the
  // system's choosing on 127.0.0.1.
  RConsole *MakeConsole(uint32_t flags = RConsole::ENABLED | RConsole::PAINTED, int lines = 10,
                        const char *host = "", int portMT = 0, const char *logName = "",
                        int autoHideMs = 0) {
    consoles_.push_back(std::make_unique<RConsole>(QRect(0, 600, 480, 200), lines, autoHideMs, host,
                                                   0, portMT, logName, flags));
    return consoles_.back().get();
  }
  void DeleteConsoles() { consoles_.clear(); }
  // The manager exists (with its console, and a track when asked).
  void WithManager(RConsole *console, bool track = false) {
    TheManager().console = console;
    TheManager().track = track;
    vkSetScriptingHooks(&ManagerHooks::Get());
  }
  // No manager any more, and nothing it was called for.
  static void ForgetManager() {
    vkSetScriptingHooks(nullptr);
    TheManager() = Manager();
  }

  // The display lines, top first.
  static std::vector<std::string> Lines(const RConsole &c) {
    std::vector<std::string> v;
    for (int i = 0; i < c.GetLineCount(); i++) v.push_back(c.GetLine(i));
    return v;
  }
  // The last n display lines, top first.
  static std::vector<std::string> Tail(const RConsole &c, int n) {
    std::vector<std::string> all = Lines(c);
    return std::vector<std::string>(all.end() - n, all.end());
  }

  vtest::TempDir folder_{true}; // the working folder: logs land here
  std::vector<std::unique_ptr<RConsole>> consoles_;
};

// A UDP socket on a loopback address (127.0.0.2 stands for another host) at
// a port of the system's choosing.
class Peer {
public:
  explicit Peer(const char *address = "127.0.0.1") {
    socket_.Open(0, QNSocket::UDP, QNSocket::NO_BIND, nullptr);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    socket_.Bind(&a);
    socket_.SetNonBlocking(true);
  }
  int Port() {
    QNAddress a;
    socket_.GetLocalAddress(&a);
    return a.GetPort();
  }
  void Send(const std::string &text, int port) {
    QNAddress to;
    to.Set(AF_INET, INADDR_LOOPBACK, port);
    socket_.Write(text.data(), int(text.size()), &to);
  }
  // One datagram, waiting up to about 30 s of real time (only a hang takes
  // that long); "" when none came.
  std::string Receive(int waitMs = 30000) {
    char buffer[16384];
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);;) {
      int n = socket_.Read(buffer, sizeof buffer);
      if (n > 0) return std::string(buffer, size_t(n));
      if (std::chrono::steady_clock::now() > until) return "";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::string TryReceive() { return Receive(0); }

private:
  QNSocket socket_;
};

// Polls the console until a remote line ran (true) or about 30 s passed.
inline bool PollUntilRun(RConsole &c, qstring *out = nullptr) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       std::chrono::steady_clock::now() < until;) {
    if (c.Poll(out)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A UDP port on 127.0.0.1 that was free a moment ago (for the query socket,
// whose port 0 means "none").
inline int FreePort() {
  Peer probe;
  return probe.Port();
}

} // namespace stest
