// What the motion and chair tests share: a UDP receiver on 127.0.0.1 (port
// 0, read back), a manual millisecond clock, a car of the shipped data on
// the engine's headless host with the scene's local and focus car pointed
// at it, and little-endian field readers for the received bytes.
#pragma once

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/core/rtime.h"
#include "engine/controls/devices/rchaircontroller.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/testing/rflatroad.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rtesthost.h"
#include "ulmo/qnaddress.h"
#include "ulmo/qnsocket.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/tests/support.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mtest {

typedef std::vector<unsigned char> Bytes;

// A UDP socket on a port of the system's choosing.
class Receiver {
public:
  Receiver() {
    socket_.Open(0, QNSocket::UDP, 0, nullptr);
    socket_.SetNonBlocking(true);
    QNAddress local;
    socket_.GetLocalAddress(&local);
    port_ = local.GetPort();
  }
  int Port() const { return port_; }
  // Every waiting datagram.
  std::vector<Bytes> ReadAll(QNAddress *lastSender = nullptr) {
    std::vector<Bytes> out;
    unsigned char buffer[4096];
    QNAddress sender;
    int n;
    while ((n = socket_.Read(buffer, sizeof buffer, &sender)) > 0) {
      out.emplace_back(buffer, buffer + n);
      if (lastSender) *lastSender = sender;
    }
    return out;
  }
  void SendTo(int port, const Bytes &b) {
    QNAddress to;
    to.GetByName("127.0.0.1");
    to.SetPort(port);
    socket_.Write(b.data(), int(b.size()), &to);
  }
  QNSocket &Socket() { return socket_; }

private:
  QNSocket socket_;
  int port_ = 0;
};

inline int32_t I32(const Bytes &b, size_t at) {
  int32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}
inline float F32(const Bytes &b, size_t at) {
  float v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}
inline uint16_t U16(const Bytes &b, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= b.size()) memcpy(&v, b.data() + at, 2);
  return v;
}
inline int32_t BE32(const Bytes &b, size_t at) {
  return at + 4 <= b.size() ? int32_t(uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 |
                                      uint32_t(b[at + 2]) << 8 | b[at + 3])
                            : 0;
}
inline float BEF(const Bytes &b, size_t at) {
  int32_t i = BE32(b, at);
  float f;
  memcpy(&f, &i, 4);
  return f;
}
inline uint16_t BE16(const Bytes &b, size_t at) {
  return at + 2 <= b.size() ? uint16_t(b[at] << 8 | b[at + 1]) : 0;
}

// Building datagrams: little- or big-endian words.
class Writer {
public:
  explicit Writer(bool bigEndian = false) : big_(bigEndian) {}
  Writer &Int(int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(big_ ? u >> (24 - 8 * i) : u >> (8 * i)));
    return *this;
  }
  Writer &Float(float f) {
    int32_t i;
    memcpy(&i, &f, 4);
    return Int(i);
  }
  Writer &Short(uint16_t v) {
    bytes.push_back(uint8_t(big_ ? v >> 8 : v));
    bytes.push_back(uint8_t(big_ ? v : v >> 8));
    return *this;
  }
  Writer &Byte(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  Writer &Ints(int32_t v, int n) {
    for (int i = 0; i < n; i++) Int(v);
    return *this;
  }
  Bytes bytes;

private:
  bool big_;
};

// One chair controller of an output type sending to a port of 127.0.0.1,
// with the shared dash-link counter and marker back at their start.
struct Chair {
  Chair(int type, int port, const std::string &more = "") {
    vtest::WriteFileBytes(dir.file("controls.ini"),
                          RInfoText("controllers.chair.output_type=" + std::to_string(type) +
                                    "\ncontrollers.chair.host=127.0.0.1\ncontrollers.chair.port=" +
                                    std::to_string(port) + "\n" + more));
    info = std::make_unique<QInfo>(dir.file("controls.ini").c_str());
    RChairController::ResetSharedState();
    engine.Load(info.get(), "controllers");
  }
  RChairController *Get() const {
    return static_cast<RChairController *>(engine.FindController("chair"));
  }
  vtest::TempDir dir;
  std::unique_ptr<QInfo> info;
  RControllerEngine engine;
};

// The millisecond tick under every QTimer, moved by the test only.
class ManualClock {
public:
  ManualClock() { old_ = QSetTickSource(&Tick); }
  ~ManualClock() { QSetTickSource(old_); }
  ManualClock(const ManualClock &) = delete;
  ManualClock &operator=(const ManualClock &) = delete;
  static void Advance(int ms) { Now() += uint32_t(ms); }
  static uint32_t Tick() { return Now().load(); }

private:
  static std::atomic<uint32_t> &Now() {
    static std::atomic<uint32_t> now{1000};
    return now;
  }
  QTickFunc old_;
};

// The coupe of the shipped data on a flat road, as the scene's local and
// focus car; Step runs the scene's part of a step and the controllers'
// outputs that are due.
class CarRig {
public:
  // moreSettings: lines added to the main settings.
  explicit CarRig(const std::string &moreSettings = "") {
    host_.WriteSettings("dbg_car.max_force=20000\n" + moreSettings);
    started_ = host_.Start();
    if (!started_) return;
    RCTX->env.gravity = RCTX->info->GetFloat("environment.gravity", 9.81f);
    RCTX->env.airDensity = 1.225f;
    RCTX->race.state = RRACE_RUNNING;
    roadInstalled_.emplace(&road_);
    Car() = new RCar("coupe", 0);
    loaded_ = Car()->Load();
    if (loaded_) Car()->Warp({{0, 0, 10}, {0, 0, 5}}, false);
    scene_.emplace();
    sceneInstalled_.emplace(&*scene_);
  }
  ~CarRig() {
    if (!started_) return;
    sceneInstalled_.reset();
    roadInstalled_.reset();
    delete Car();
    Car() = nullptr;
  }
  CarRig(const CarRig &) = delete;
  CarRig &operator=(const CarRig &) = delete;

  bool Ok() const { return started_ && loaded_; }
  RCar *car() const { return Car(); }
  RTestHost &host() { return host_; }
  template <class PerStep> void Run(int steps, PerStep perStep) {
    for (int i = 0; i < steps; i++) {
      Car()->SetControls(controls);
      Car()->Step();
      RCTX->newtonWorld->Update(0.001f);
      Car()->PostIntegrate();
      RCTX->time->AddSimTime(1);
      RTestHost::Advance(1);
      perStep();
    }
  }
  RCarControls controls = {};

private:
  // The host's scene with the rig's car as its local and focus car.
  class RigScene : public RPassingSceneView {
  public:
    RCar *LocalCar() override { return CarRig::Car(); }
    RCar *FocusCar() override { return CarRig::Car(); }
  };
  static RCar *&Car() {
    static RCar *car = nullptr;
    return car;
  }
  RTestHost host_;
  bool started_ = false, loaded_ = false;
  RFlatRoad road_;
  std::optional<RigScene> scene_;
  std::optional<RScopedView<RTrackView>> roadInstalled_;
  std::optional<RScopedView<RSceneView>> sceneInstalled_;
};

} // namespace mtest
