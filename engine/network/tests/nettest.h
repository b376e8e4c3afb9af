// What the network's tests share: machines of a session in one process
// (each its own settings, network, scene and race grid), the engine's hooks
// pointed at the machine whose turn it is, and bounded pumping on the wall
// clock (the peers answer in real time).
//
//   nettest::Hooks hooks;                  // the engine's hooks, set back at the end
//   nettest::Machine server("127.0.0.1");  // port 0: the system's choice
//   nettest::Machine client("127.0.0.1", server.Port());
//   ASSERT_TRUE(nettest::Pump({&server, &client}, [&] { return ...; }));
#pragma once

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/network/rmessage.h"
#include "engine/network/rnetwork.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/race/revent.h"
#include "kzm/math/dvector3.h"
#include "ulmo/qnet.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

struct Machine {
  enum { SLOTS = 50 };
  // A machine whose multiplayer.server is host and whose port is port;
  // more settings as dotted keys.
  explicit Machine(const std::string &host, int port = 0,
                   const std::map<std::string, std::string> &more = {}) {
    info = std::make_unique<QInfo>(dir.file("velkor.ini").c_str(), 0x4);
    info->SetString("multiplayer.enable", "1");
    info->SetString("multiplayer.server", host.c_str());
    info->SetInt("multiplayer.port", port);
    for (auto &kv : more) info->SetString(kv.first.c_str(), kv.second.c_str());
    for (int i = 0; i < SLOTS; i++) gridIndex[i] = -1, gridObject[i] = 0;
  }
  ~Machine() {
    net.reset();
    for (RCar *c : owned) delete c;
  }
  // The network made and its sockets opened.
  RNetwork *Create() {
    net = std::make_unique<RNetwork>(info.get());
    net->Create();
    return net.get();
  }
  int Port() const { return net ? net->GetPort() : 0; }
  RMessage *Message() { return net->GetMessageObject(); }

  vtest::TempDir dir;
  std::unique_ptr<QInfo> info;
  std::unique_ptr<RNetwork> net;
  // The scene and the race's grid of this machine.
  std::vector<RCar *> cars;
  std::vector<RCar *> owned;               // cars this machine deletes
  int gridIndex[SLOTS], gridObject[SLOTS]; // car index (-1 free, -2 reserved), object ID
  RCar *GridCar(int slot) const {
    if (slot < 0 || slot >= SLOTS) return nullptr;
    int i = gridIndex[slot];
    return i >= 0 && i < int(cars.size()) ? cars[size_t(i)] : nullptr;
  }
  int gridPlaces = 20; // the track's grid and pit places
  // What reached the hooks.
  int breaks = 0, unpacks = 0, pauses = 0;
  std::vector<std::string> commands;
  std::vector<int> events;
  std::vector<int> nextGrid;
  bool nextGridFlag = false;
};

inline Machine *&Current() {
  static Machine *current = nullptr;
  return current;
}

// The current machine's scene: its cars, which it owns once added.
class Scene : public RNoSceneView {
public:
  int CarCount() override { return Current() ? int(Current()->cars.size()) : 0; }
  RCar *Car(int i) override {
    Machine *m = Current();
    return m && i >= 0 && i < int(m->cars.size()) ? m->cars[size_t(i)] : nullptr;
  }
  bool AddCar(RCar *car) override {
    if (!Current()) return false;
    car->index = int(Current()->cars.size());
    Current()->cars.push_back(car);
    Current()->owned.push_back(car);
    return true;
  }
  void RemoveCar(RCar *car) override {
    Machine *m = Current();
    if (!m) return;
    int at = int(std::find(m->cars.begin(), m->cars.end(), car) - m->cars.begin());
    if (at == int(m->cars.size())) return;
    m->cars.erase(m->cars.begin() + at);
    for (int i = 0; i < Machine::SLOTS; i++) {
      if (m->gridIndex[i] == at)
        m->gridIndex[i] = -1;
      else if (m->gridIndex[i] > at)
        m->gridIndex[i]--;
    }
  }
};

// The current machine's race grid.
class Race : public RNoRaceView {
public:
  RCar *GridCar(int slot) override { return Current() ? Current()->GridCar(slot) : nullptr; }
  int GridPosition(RCar *car) override {
    for (int i = 0; Current() && i < Machine::SLOTS; i++)
      if (car && Current()->GridCar(i) == car) return i;
    return -1;
  }
  int GridSlotOfObject(int id) override {
    for (int i = 0; Current() && i < Machine::SLOTS; i++)
      if (Current()->gridIndex[i] != -1 && Current()->gridObject[i] == id) return i;
    return -1;
  }
  int FindEmptyGridPosition(int wanted) override {
    Machine *m = Current();
    if (!m) return -1;
    if (wanted >= 0 && wanted < Machine::SLOTS && m->gridIndex[wanted] == -1) return wanted;
    for (int i = 0; i < Machine::SLOTS; i++)
      if (m->gridIndex[i] == -1) return i;
    return -1;
  }
  void SetGridSlot(int slot, int index, int id) override {
    Machine *m = Current();
    if (!m || slot < 0 || slot >= Machine::SLOTS) return;
    m->gridIndex[slot] = index;
    m->gridObject[slot] = id;
  }
  int GridSlotsOfClient(int client) override {
    int n = 0;
    for (int i = 0; Current() && i < Machine::SLOTS; i++)
      if (RCar *car = Current()->GridCar(i); car && car->ownerClient == client) n++;
    return n;
  }
};

// The current machine's track: its grid places in a row 4 m apart.
class Track : public RNoTrackView {
public:
  bool Place(int, int n, DVector3 *from, DVector3 *to) override {
    if (!Current() || n < 0 || n >= Current()->gridPlaces) return false;
    *from = DVector3(4.0f * float(n), 0, 10);
    *to = DVector3(4.0f * float(n), 0, 5);
    return true;
  }
};

// The console's lines, from CaptureConsole on.
inline std::vector<std::string> &ConsoleLines() {
  static std::vector<std::string> lines;
  return lines;
}
inline bool &Capturing() {
  static bool capturing = false;
  return capturing;
}

// The current machine's pauses, and the console's lines once captured.
class Services : public RNoServices {
public:
  void Pause(bool) override {
    if (Current()) Current()->pauses++;
  }
  void ConsolePrint(const char *line) override {
    if (Capturing()) ConsoleLines().push_back(line);
  }
};

// What the network asks of the parts above it, answered by the current
// machine; a test overrides more in a class of its own.
class MachineNetwork : public RNoNetworkHooks {
public:
  bool HasTrack() override { return hasTrack; }
  void BreakGame() override {
    if (Current()) Current()->breaks++;
  }
  void ExecRemoteCommand(const char *line) override {
    if (Current()) Current()->commands.push_back(line);
  }
  void UnpackSharedVariables(QNMessage *, bool) override {
    if (Current()) Current()->unpacks++;
  }
  void RaceEvent(const REvent *e) override {
    if (Current()) Current()->events.push_back(e->kind);
  }
  void NextGrid(const int *ids, int n) override {
    if (!Current()) return;
    Current()->nextGridFlag = true;
    for (int i = 0; i < n; i++) Current()->nextGrid.push_back(ids[i]);
  }

  bool hasTrack = true;
};

// The engine's hooks answered by the current machine while it lives.
class Hooks {
public:
  Hooks()
      : sceneInstalled_(&scene_), trackInstalled_(&track_), raceInstalled_(&race_),
        servicesInstalled_(&services_) {}
  ~Hooks() {
    Capturing() = false;
    Current() = nullptr;
  }
  Hooks(const Hooks &) = delete;
  Hooks &operator=(const Hooks &) = delete;
  MachineNetwork &Network() { return net_; }

private:
  MachineNetwork net_;
  RScopedHost<RNetworkHooks> installed_{&vkSetNetworkHooks, &net_};
  Scene scene_;
  Track track_;
  Race race_;
  RScopedView<RSceneView> sceneInstalled_;
  RScopedView<RTrackView> trackInstalled_;
  RScopedView<RRaceView> raceInstalled_;
  Services services_;
  RScopedView<RServices> servicesInstalled_;
};

inline void CaptureConsole() {
  ConsoleLines().clear();
  Capturing() = true;
}
inline bool Printed(const std::string &part) {
  for (auto &l : ConsoleLines())
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// Each machine handles its traffic in turn until done() holds or maxMs of
// wall-clock time have passed.
inline bool Pump(const std::vector<Machine *> &machines, const std::function<bool()> &done,
                 int maxMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    for (Machine *m : machines) {
      Current() = m;
      if (m->net) m->net->Handle();
    }
    Current() = nullptr;
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The message's bytes after the time stamp, as hex.
inline std::string Hex(const QNMessage *m, int from = 4) {
  static const char *digits = "0123456789abcdef";
  std::string s;
  for (int i = from; i < m->GetLength(); i++) {
    s += digits[m->GetData()[i] >> 4];
    s += digits[m->GetData()[i] & 15];
  }
  return s;
}

} // namespace nettest
