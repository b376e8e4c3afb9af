// The one place where the manager hands the lower parts what they reach
// upward (the views and services of RCTX, the tables of the parts), and the
// world scene's host. Each answers "nothing" while its object does not exist.
//
//   view or table      lower users                    answered by
//   RSceneView         cars, track, controls, network the scene, its cameras, the particle manager
//                                                     (rmanagersceneview.cpp)
//   RTrackView         wheels, car warps, race lines  the loaded track (rmanagertrackview.cpp)
//   RNetworkView       car step, race status, clock   the network and the statistics client
//   RRaceView          cars, scene, network           the race (RRace::InstallHooks), when it comes
//   RReplayRecorder    wheels, car frames, network    the replay (rmanagerinit.cpp)
//   RServices          every part below the manager   the console, command interpreter, info text,
//                                                     controller engine, audio, physics runner,
//                                                     telemetry log, motion controllers, ghosts
//   RCarMakers         car construction and load      the AI driver, the route, the dashboards, the
//                                                     track's movable-object loader, the car scripts
//   RControlsHost      the controls                   waits, the loading and safety pictures, the
//                                                     force feedback, the live view's engine, font
//                                                     and log, shift lights, live timing, the
//                                                     physics bridge's motion, the levels
//   RDebugStatsHost    statistics pages               controllers, pause, frame rates, physics, profiler, track
//
// the telemetry log's host (RLog::SetHost): the track's name, a car's driver,
// the running lap's time, the broken-off session and the pause;
// and the scripting layer's RScriptingHooks (vkSetScriptingHooks,
// RManagerScriptingHooks): the console, the screen height, whether a track is
// loaded, the game state, and the manager's and the network's services its
// commands call.
//
// Below the engine: the physics' debug drawing paints through the 3D
// library (PSetDebugPainter); the rigid bodies make convex hulls from the 3D
// library's models (PRigidBody::SetModelReader); the scene's renderer becomes the 3D library's
// active one where the scene is made (CreateWorldScene).
#include "engine/analyser/panalyzer.h"
#include "engine/manager/rmanager.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rmultiview.h"

#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/raudio.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rmanagercommands.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rmanagerhookset.h"
#include "engine/manager/rmanagernetworkhooks.h"
#include "engine/manager/rmanagerrace.h"
#include "engine/manager/rmanagerscenehost.h"
#include "engine/manager/rmanagerstats.h"
#include "engine/manager/rmanagerviews.h"
#include "engine/manager/rmanagerscriptinghooks.h"
#include "engine/manager/rmovieplayer.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rtod.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/network/rmessage.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rlog.h"
#include "engine/network/rstatsclient.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptfile.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackmovables.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vaska/rigid/prigidbody.h"
#include "vaska/telemetry/psignals.h"
#include "engine/controls/devices/rchaircontroller.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/track/rpacenotes.h"
#include "engine/manager/rsun.h"
#include "vaska/toolkit/pdebugpainter.h"
#include "vendax/app/qapp.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsleep.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cstring>

namespace {

// The live view's log page reads through plain function pointers, which
// carry no manager.
RLog *TelemetryLog() { return RMGR ? RMGR->telemetryLog : nullptr; }

// What the telemetry log reads of the manager: in the step the running
// lap's time (the race status, changed only under the step lock).
class ManagerLogHost final : public RLogHost {
public:
  explicit ManagerLogHost(RManager &manager) : m_(manager) {}
  const char *TrackName() override { return m_.GetTrack() ? m_.GetTrack()->GetName() : nullptr; }
  const char *DriverName(RCar *car) override {
    const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
    return profile ? profile->name.GetCString() : nullptr;
  }
  int LapTime(RCar *car) override {
    const RRaceStatus *status = m_.race ? m_.race->GetRaceStatus() : nullptr;
    return status ? status->GetCurrentLapTime(car) : 0;
  }
  bool IsGameBroken() override { return m_.IsGameBroken(); }
  bool Pause(bool on) override { return m_.time ? m_.Pause(on) : false; }

private:
  RManager &m_;
};

// The live view's log page: the run's signals and their last values, read
// by the paint under the step lock.
const PSignals *LiveRun() { return TelemetryLog() ? TelemetryLog()->GetRun() : nullptr; }

// What the controls ask of their manager, which it is made with.
class ManagerControlsHost final : public RControlsHost {
public:
  explicit ManagerControlsHost(RManager &manager) : m_(manager) {}
  void Wait(int ms) override { QSleep(ms); }
  void PaintLoadingImage() override { vkPaintLoadingImage(vkGetLoadingImage()); }
  // The same picture under a long wait's message, which its caller presents.
  void PaintLoadingPicture() override { vkShowImage(vkGetLoadingImage(), false, 0, 1.0f); }
  void PaintMotionStatus(bool safetyImage) override {
    vkPaintLoadingImage(safetyImage ? "data/images/loading_safety.jpg" : vkGetLoadingImage());
  }
  void GatherForceFeedback() override { m_.UpdateForceFeedback(); }
  RControllerEngine *LiveViewEngine() override { return m_.controllerEngine; }
  QFont *LiveViewFont() override { return m_.smallFont; }
  bool LiveLogState(RLiveLogState *out) override {
    const RLog *log = m_.telemetryLog;
    if (!log) return false;
    const PSignals *run = log->GetRun();
    // A car is being logged (the step took it, or the run was made for it).
    out->hasLog = log->GetCar() || run;
    out->enabled = log->GetState() & RLog::LOGGING;
    out->outputType = log->GetType();
    out->outputTypeName = log->GetTypeName();
    out->count = run ? run->GetSignalCount() : 0;
    out->name = [](int i) {
      return LiveRun() ? LiveRun()->GetSignal(i)->GetKey().GetCString() : "";
    };
    out->value = [](int i) { return LiveRun() ? LiveRun()->GetSignal(i)->GetLastValue() : 0.0f; };
    return true;
  }
  bool ShiftLights(RCar *car, RDashInfo1 *info) override { return RViewsShiftLights(car, info); }
  // Live timing goes out while this machine runs the multiplayer server; a
  // chair that asks for a spectator also waits for an auto-join client.
  bool LiveTimingServerRuns() override { return m_.network && m_.network->IsServer(); }
  bool LiveTimingHasSpectator() override { return m_.HasAutoJoinClients(); }
  // The FCS platform's outside motion: the physics bridge while it is on.
  bool ExternalMotion(RExternalMotion *motion) override {
    RNetPhysics *bridge = m_.physicsBridge;
    if (!bridge || !bridge->IsEnabled()) return false;
    motion->hasAcc = bridge->GetAcceleration(&motion->acc);
    motion->hasVel = bridge->GetVelocity(&motion->vel);
    return true;
  }
  bool MotionLevel(int number, RMotionLevel *out) override {
    const RLevel *level = m_.levels ? m_.levels->Get(number) : nullptr;
    if (!level) return false;
    out->accFactor = level->accFactor;
    out->ffFactor = level->ffFactor;
    out->tuningSet = level->tuningSet;
    return true;
  }

private:
  RManager &m_;
};

// The network: a car's state from the step (the physics thread with
// physics.async), two colliding cars' velocities, and commands and chat from
// the console, each through the shared message like every sender; race events; the clock's offset; the
// local car's result on the statistics client's background sender (later
// requests are sent in the foreground again).
class ManagerNetworkView final : public RNetworkView {
public:
  explicit ManagerNetworkView(RManager &manager) : m_(manager) {}
  void SendCarState(RCar *car) override {
    if (RNetwork *net = m_.network) {
      net->GrabGlobalMessage()->OutCarState(car);
      net->ReleaseGlobalMessage();
    }
  }
  void SendCollisionVelocities(RCar *a, RCar *b) override {
    if (RNetwork *net = m_.network) {
      net->GrabGlobalMessage()->OutCollisionVelocities(a, b);
      net->ReleaseGlobalMessage();
    }
  }
  void SendRaceEvent(const REvent *event) override {
    if (RNetwork *net = m_.network) net->Send(const_cast<REvent *>(event));
  }
  int ServerClockOffset() override {
    RNetwork *net = m_.network;
    return net && !net->IsServer() ? net->GetClockOffset() : 0;
  }
  void SendRaceResult(const RResultRecord &result) override {
    RStatsClient *stats = m_.statisticsClient;
    if (!stats) return;
    stats->SetAsync(true);
    stats->AddRaceResult(result);
    stats->SetAsync(false);
  }

private:
  RManager &m_;
};

// A hull is made from the first object of a model.
bool ReadHullSource(const DGeode *model, PHullSource &out) {
  if (!model || model->GetGeobCount() < 1) return false;
  const DGeobData *g = model->GetGeob(0);
  if (!g || g->GetVertexCount() < 4 || g->positions.size() < size_t(3 * g->GetVertexCount()))
    return false;
  out.name = model->GetName();
  out.geobCount = model->GetGeobCount();
  out.vertexCount = g->GetVertexCount();
  out.vertices = g->positions.data();
  return true;
}

// The manager's services: each answers for its object once that exists.
// Until the console exists its lines go nowhere.
class ManagerServices final : public RServices {
public:
  explicit ManagerServices(RManager &manager) : m_(manager) {}
  void ConsolePrint(const char *line) override {
    if (RConsole *c = m_.console) c->Printf("%s", line);
  }
  void ConsoleAlert(const char *line) override {
    if (RConsole *c = m_.console) c->Alert("%s", line);
  }
  // From a step on the physics thread (a trigger line crossed) the command
  // waits for the frame, in order with what that thread's scripts sent: it
  // may draw, load, or replace what the step is using. The step holds the
  // step lock the queue needs.
  void ExecCommand(const char *line) override {
    RScriptManager *scripts = m_.scriptManager;
    if (scripts && !scripts->OnMainThread()) {
      if (line) scripts->DeferCommand(qstring(line));
      return;
    }
    vkExecCommand(line);
  }
  void RunScript(const char *name, bool quiet) override { RScriptFile(name, quiet); }
  void InfoText(const char *text) override {
    if (m_.infoText) m_.infoText->SetText(text);
  }
  void RequireRelease(int control) override {
    if (m_.controllerEngine) m_.controllerEngine->RequireRelease(control);
  }
  // Pausing needs the clock; before it exists the engine counts as paused.
  void Pause(bool on) override {
    if (m_.time) m_.Pause(on);
  }
  void PlayAtCar(RAudioProducer *producer, RCar *car) override {
    RAudio *audio = m_.audio;
    if (!audio) return;
    if (car && car->body) {
      DVector3 velocity = car->GetVelocity();
      audio->PlayAt(producer, &car->body->position, &velocity);
    } else {
      audio->PlayAt(producer, nullptr, nullptr);
    }
  }
  void PlayHeavyImpact(int index, RCar *car) override {
    if (index >= 0 && index < RManager::HEAVY_IMPACTS) PlayAtCar(m_.heavyImpacts[index], car);
  }
  // On the thread that runs the steps; the frame driver handles it.
  void PhysicsError() override {
    if (m_.physics) m_.physics->SetPhysicsError();
  }
  // Read by every plug-in car's step: none steps while the flag is up.
  bool PhysicsFailed() override {
    return m_.physics && (m_.physics->GetFlags() & RPhysics::PHYSICS_ERROR);
  }
  void SaveLogRun() override {
    if (RLog *log = m_.telemetryLog) log->SaveNow();
  }
  void LogRaceResult(RCar *car) override {
    if (RLog *log = m_.telemetryLog) log->OnRaceResult(car);
  }
  // The E2M motion platform's feedback value by index, when there is one.
  bool MotionFeedback(int index, float *value) override {
    RMotionE2MController *c = vkFindMotionE2MController(m_.controllerEngine);
    if (!c) return false;
    *value = c->GetAxis(index);
    return true;
  }
  void ResetMotionTimers() override { vkResetMotionTimers(m_.controllerEngine); }
  // A pedal as the driver pressed it: before the control's shaping.
  bool ControlRawValue(int slot, float *value) override {
    const RControl *c = m_.controllerEngine ? m_.controllerEngine->GetControl(slot) : nullptr;
    *value = !c ? 0 : c->IsInverted() ? 1 - c->GetRaw() : c->GetRaw();
    return true;
  }
  void GhostKeepBest() override {
    if (m_.scene) m_.scene->KeepRecordingAsBest();
  }

private:
  RManager &m_;
};

// Every car gets an AI driver, used or not, and a route; its dashboards
// come from the controls, its movable parts from the track's loader, and
// its scripts and handles go when its parts do.
class ManagerCarMakers final : public RCarMakers {
public:
  explicit ManagerCarMakers(RManager &manager) : m_(manager) {}
  RRobotBase *MakeRobot(RCar *car) override { return RRobot::Make(car); }
  RRouteBase *MakeRoute(RCar *car) override { return RRoute::Make(car); }
  RViews *LoadViews(RCar *car, QInfo *views) override { return RViewsLoadForCar(car, views); }
  void StepViews(RViews *views, float dt) override { RViewsStep(views, dt); }
  void DeleteViews(RViews *views) override { RViewsDelete(views); }
  RMovablePart *LoadMovablePart(const char *path, QInfo *info, int idBase, RCar *car) override {
    return RTrackMovables::LoadCarPart(path, info, idBase, car);
  }
  void LoadScripts(RCar *car) override { m_.LoadCarScripts(car, false); }
  void PartsGone(RCar *car, bool carDeleted) override { m_.ForgetCarScripts(car, carDeleted); }

private:
  RManager &m_;
};

} // namespace

RManagerHooks::RManagerHooks(RManager &manager)
    : services(std::make_unique<ManagerServices>(manager)),
      carMakers(std::make_unique<ManagerCarMakers>(manager)),
      sceneView(vkMakeManagerSceneView(manager)), trackView(vkMakeManagerTrackView(manager)),
      networkView(std::make_unique<ManagerNetworkView>(manager)),
      replayRecorder(vkMakeManagerReplayRecorder(manager)),
      logHost(std::make_unique<ManagerLogHost>(manager)),
      statsHost(std::make_unique<RManagerStatsHost>(manager)),
      scriptingHooks(std::make_unique<RManagerScriptingHooks>(manager)),
      raceHost(std::make_unique<RManagerRaceHost>(manager)),
      lapLogHost(vkMakeManagerLapLogHost(manager)),
      networkHooks(std::make_unique<RManagerNetworkHooks>(manager)) {}

RManagerHooks::~RManagerHooks() = default;

void RManager::InstallContextHooks() {
  if (!hooks) hooks = std::make_unique<RManagerHooks>(*this);
  RCTX->Install(hooks->services.get());
  RCTX->Install(hooks->carMakers.get());
  InstallStatsHost();
  RCTX->Install(hooks->sceneView.get());
  RCTX->Install(hooks->trackView.get());
  RCTX->Install(hooks->networkView.get());
  controlsHost_ = std::make_unique<ManagerControlsHost>(*this);
  RCTX->Install(controlsHost_.get());
  // The time-of-day editor sees every key first while it is open.
  if (app) app->AddKeyboardHandler(&RTOD::EditorKeyEvent);
  if (app) app->AddKeyboardHandler(&RKeyboardController::TrackKeyEvent);
  if (app) app->AddKeyboardHandler(&RDebugStatsKeyEvent);
  // An open data analyser takes the keys, pointer and widget clicks it knows.
  if (app) app->AddKeyboardHandler(&vkAnalyzerEvent);
  vkSetScriptingHooks(hooks->scriptingHooks.get());
  PSetDebugPainter(&kzmPaintDebugPrimitives);
  PRigidBody::SetModelReader(&ReadHullSource);
  RLog::SetHost(hooks->logHost.get());
}

void RManagerSceneHost::SwapBuffers() { vkSwapBuffers(); }

void RManagerSceneHost::SetupLights(WorldScene *) { vkSceneLightsCallback(); }
