// What the telemetry log's tests share: the headless host with the sample
// oval and one sample coupe on grid place 0, the engine paused until a test
// drives, the log's files under data/dump, and a car put into a known state
// for the outputs' goldens.
#pragma once

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/network/rlog.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace logtest {

inline std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

// What was said, each text without its line end.
inline std::vector<std::string> Said(const RProblems &problems) {
  std::vector<std::string> out;
  for (std::string t : problems.texts()) out.push_back(t.substr(0, t.find_last_not_of('\n') + 1));
  return out;
}

// The fixtures next to this file.
inline std::string Fixture(const std::string &name) {
  return std::string(RTestHost::GetSourceDir()) + "/engine/network/tests/data/" + name;
}

// The log's settings with a period of 10 ms unless they name one (a log
// without one says so).
inline std::string WithPeriod(const std::string &settings) {
  return settings.find("log.period=") == std::string::npos ? "log.period=10\n" + settings
                                                           : settings;
}

class LogTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<RTestHost>();
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
  }
  void TearDown() override { host.reset(); }

  // The engine with the log's settings and the shipped signal definitions,
  // the oval, and a coupe (or the car named) on grid place 0; paused.
  void Start(const std::string &settings, const char *carName = "coupe") {
    namespace fs = std::filesystem;
    fs::copy_file(std::string(RTestHost::GetSourceDir()) + "/telemetry_signals.ini",
                  host->Path("telemetry_signals.ini"));
    host->WriteSettings(
        std::string("race.car=coupe\nenvironment.gravity=9.81\nenvironment.air_density=1.225\n") +
        "limits.max_sim_time_per_frame=1000\nassist.auto_shift=1\nassist.auto_clutch=1\n"
        "dbg_car.max_force=20000\n" +
        // Without a race of its own the test's, waiting
        // for cars that never come, starts no session.
        (settings.find("race.quickstart") == std::string::npos ? "race.expected_cars=9\n" : "") +
        WithPeriod(settings));
    fs::create_directories(host->Path("data/dump"));
    ASSERT_TRUE(host->Start(1, RMF_NO_CONTROLLERS));
    m = host->GetManager();
    log = m->telemetryLog;
    ASSERT_NE(log, nullptr);
    RCTX->env.gravity = 9.81f;
    RCTX->env.airDensity = 1.225f;
    ASSERT_TRUE(m->LoadTrack("oval", nullptr));
    car = new RCar(carName, 0);
    ASSERT_TRUE(car->Load());
    car->SetObjectID(500);
    ASSERT_TRUE(m->scene->AddCar(car));
    car->WarpToGridOrPit(0, 0);
  }

  // Frames of 10 ms with the car's pedals held, the engine running, then
  // paused again.
  void Drive(int ms, float throttle) {
    // No race runs: the car may drive as if one did, in first gear.
    RCTX->race.state = RRACE_RUNNING;
    if (car->gearbox->curGear == RGearBox::NEUTRAL) car->gearbox->SetGear(RGearBox::FIRST);
    m->Pause(false);
    for (int t = 0; t < ms; t += 10) {
      RCarControls c{};
      c.throttle = throttle;
      car->SetControls(c);
      host->RunFor(10, 10);
    }
    m->Pause(true);
  }

  // The files in data/dump (or the folder named) with the extension.
  std::vector<std::string> Files(const std::string &extension,
                                 const std::string &folder = "data/dump") const {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto &e : std::filesystem::directory_iterator(host->Path(folder), error))
      if (e.path().extension() == extension) out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // The signal names of the log's run, in order.
  std::vector<std::string> SignalNames() const {
    std::vector<std::string> names;
    const PSignals *run = log->GetRun();
    for (int i = 0; run && i < run->GetSignalCount(); i++)
      names.push_back(run->GetSignal(i)->GetKey().GetCString());
    return names;
  }

  // Every value the outputs read set to a known number; wheel w's values
  // carry w.
  void KnownState() {
    for (int w = 0; w < car->wheelCount; w++) {
      RWheel *wheel = car->wheel[w];
      car->susp[w]->length = 0.25f + 0.01f * float(w);
      car->susp[w]->arbForce = 100.0f + float(w);
      wheel->slipAngle = 0.01f * float(w + 1);
      wheel->slipRatio = -0.02f * float(w + 1);
      wheel->force = DVector3(1000.0f * float(w) + 1, 3000, -500);
      wheel->steer = w < 2 ? 0.125f : 0;
      wheel->steerTorque = w < 2 ? 2.5f : 7;
      wheel->surfaceInfo.position = DVector3(float(w), 0.5f, 1.0f - float(w));
      wheel->surfaceInfo.u = 0.25f;
      wheel->surfaceInfo.triangleIndex = -1;
    }
    // A quarter turn about the vertical axis.
    car->body->position = DVector3(10, 1.5f, -20);
    car->SetRotation(DQuaternion(0.70710678f, 0, 0.70710678f, 0));
    car->body->velocity = DVector3(0, 0, 12.5f);
    car->body->omega = DVector3(0.125f, 0, -0.25f);
    car->telemetry->acc[0] = 0.5f;
    car->telemetry->acc[1] = -9.75f;
    car->telemetry->acc[2] = 1.5f;
    car->telemetry->longDistanceLap = 123.5f;
    car->telemetry->longDistance = 1123.5f;
    car->telemetry->lateral = 0.375f;
    car->engine->rotationV = 314.15927f; // 3000 rpm
    car->engine->torque = 250;
    car->gearbox->SetGearNumber(3);
    car->odometer = 4567.25f;
    RCTX->controls.value[RCTL_STEERLEFT] = 0.5f;
    RCTX->controls.value[RCTL_STEERRIGHT] = 0.25f;
    RCTX->controls.value[RCTL_THROTTLE] = 0.75f;
    RCTX->controls.value[RCTL_BRAKES] = 0.125f;
    RCTX->controls.value[RCTL_CLUTCH] = 1;
  }

  std::unique_ptr<RTestHost> host;
  RManager *m = nullptr;
  RLog *log = nullptr;
  RCar *car = nullptr;
};

} // namespace logtest
