// The one place where the manager hands the lower parts what they reach
// upward (RCTX->hooks), and the world scene's host. Each hook answers
// "nothing" while its object does not exist; the part that builds the object
// completes its hook here.
//
//   hook               lower users                    answered by
//   consolePrint       helpers, cars, track, network  the console (RConsole::Printf)
//   consoleAlert       cars, track                    the console (RConsole::Alert)
//   execCommand        track, race, pacenotes         the command interpreter (vkExecCommand)
//   infoText           race, controls' safety         the info text (RInfoPaint::SetText)
//   RDebugStatsHost    statistics pages               controllers, pause, frame rates, physics, profiler, track
//   sendCarState       car step                       the network (RMessage::OutCarState)
//   sendRaceEvent      race status                    the network (RNetwork::Send)
//   serverClockOffset  clock                          the network's measured offset
//   sceneCarCount ...  track, controls, network       the scene's car table (RScene)
//   scenePaceCar ...   car (pace car rules)           the scene's pace car
//   race... (scene's)  scene: crossings, removals     the race, when it comes
//   trackSurface       wheels                         the track's surface query
//   trackPlace         car warps                      the track's grid and pit places
//   physicsError       car step                       the physics runner's error flag
//   physicsFailed      plug-in car step               the same flag, read
//   controlRawValue    partial-physics car state      the controller engine's unshaped pedals
//   motionFeedback     plug-in car's input block      the E2M motion controller's values
//   resetMotionTimers  car warps                      the motion controllers' fade-in (vkResetMotionTimers)
//   playAtCar          car (one-shot sounds)          the audio manager (RAudio::PlayAt at the body)
//   sceneCamMode ...   car looks and sounds           the scene's camera mode and car camera flags
//   sceneDetectTrackCamera  the track director's step the scene's choice of the live track camera
//   monitorProjection  car cameras                    the first "monitor" controller
//   viewAspect         car cameras                    render aspect x pixel aspect
//   sceneSetCamMode    car reload                     RScene::SetCamMode
//   makeRobot          car construction               the AI driver (RRobot::Make)
//   carMovableLoad     car body's load                the track's movable-object loader
//   makeRoute          car construction               the car's route (RRoute::Make)
//   logSaveRun         plug-in car step               the telemetry log's run saved (RLog::SaveNow)
//
// the telemetry log's host (RLog::SetHost): the track's name, a car's driver,
// the running lap's time, the broken-off session and the pause; the live
// view's log page reads the log's run;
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

#include "engine/controls/rcontrol.h"
#include "engine/controls/rcontrollerengine.h"
#include "engine/controls/rdebugstats.h"
#include "engine/controls/rinfopaint.h"
#include "engine/controls/rinputcontrollers.h"
#include "engine/controls/rjoystickcontroller.h"
#include "engine/controls/rliveview.h"
#include "engine/controls/rmotioncontrollers.h"
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/raudio.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rmanagercommands.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rmanagerscenehost.h"
#include "engine/manager/rmanagerscriptinghooks.h"
#include "engine/manager/rmovieplayer.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rtod.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/network/rmessage.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/track/rrace.h"
#include "engine/track/rracestatus.h"
#include "engine/track/rrobot.h"
#include "engine/track/rroute.h"
#include "engine/network/rlog.h"
#include "engine/network/rstatsclient.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptfile.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackmovables.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vaska/rigid/prigidbody.h"
#include "vaska/telemetry/psignals.h"
#include "engine/controls/rchaircontroller.h"
#include "engine/controls/rviews.h"
#include "engine/track/rpacenotes.h"
#include "engine/manager/rsun.h"
#include "vaska/toolkit/pdebugpainter.h"
#include "vendax/app/qapp.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cstring>

namespace {

// Each answers for its object once that exists.
RConsole *Console() { return RMGR ? RMGR->console : nullptr; }

void ConsolePrint(const char *line) {
  if (RConsole *c = Console()) c->Printf("%s", line);
}

void ConsoleAlert(const char *line) {
  if (RConsole *c = Console()) c->Alert("%s", line);
}

RLog *TelemetryLog() { return RMGR ? RMGR->telemetryLog : nullptr; }

RManagerScriptingHooks scriptingHooks;

// What the telemetry log reads of the manager: in the step the running
// lap's time (the race status, changed only under the step lock).
class ManagerLogHost final : public RLogHost {
public:
  const char *TrackName() override {
    return RMGR && RMGR->track ? RMGR->track->GetName() : nullptr;
  }
  const char *DriverName(RCar *car) override {
    const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
    return profile ? profile->name.GetCString() : nullptr;
  }
  int LapTime(RCar *car) override {
    const RRaceStatus *status = RMGR && RMGR->race ? RMGR->race->GetRaceStatus() : nullptr;
    return status ? status->GetCurrentLapTime(car) : 0;
  }
  bool IsGameBroken() override { return RMGR && RMGR->IsGameBroken(); }
  bool Pause(bool on) override { return RMGR && RMGR->time ? RMGR->Pause(on) : false; }
};
ManagerLogHost logHost;

// The live view's log page: the run's signals and their last values, read
// by the paint under the step lock.
const PSignals *LiveRun() { return TelemetryLog() ? TelemetryLog()->GetRun() : nullptr; }
bool LiveLogState(RLiveLogState *out) {
  const RLog *log = TelemetryLog();
  if (!log) return false;
  const PSignals *run = LiveRun();
  // A car is being logged (the step took it, or the run was made for it).
  out->hasLog = log->GetCar() || run;
  out->enabled = log->GetState() & RLog::LOGGING;
  out->outputType = log->GetType();
  out->outputTypeName = log->GetTypeName();
  out->count = run ? run->GetSignalCount() : 0;
  out->name = [](int i) { return LiveRun() ? LiveRun()->GetSignal(i)->GetKey().GetCString() : ""; };
  out->value = [](int i) { return LiveRun() ? LiveRun()->GetSignal(i)->GetLastValue() : 0.0f; };
  return true;
}

// Pausing needs the clock; before it exists the engine counts as paused.
void PauseEngine(bool on) {
  if (RMGR && RMGR->time) RMGR->Pause(on);
}

void RequireRelease(int control) {
  if (RMGR && RMGR->controllerEngine) RMGR->controllerEngine->RequireRelease(control);
}

void PaintLoadingImage() { vkPaintLoadingImage(vkGetLoadingImage()); }
// The same picture under a long wait's message, which its caller presents.
void PaintLoadingPicture() { vkShowImage(vkGetLoadingImage(), false, 0, 1.0f); }

// A motion platform's procedure waits with the safety picture up while the
// platform asks for it, else with the loading picture.
void PaintMotionStatus(bool safetyImage) {
  vkPaintLoadingImage(safetyImage ? "data/images/loading_safety.jpg" : vkGetLoadingImage());
}

void GatherForceFeedback() {
  if (RMGR) RMGR->UpdateForceFeedback();
}

void PlayAtCar(RAudioProducer *producer, RCar *car) {
  RAudio *audio = RMGR ? RMGR->audio : nullptr;
  if (!audio) return;
  if (car && car->body) {
    DVector3 velocity = car->GetVelocity();
    audio->PlayAt(producer, &car->body->position, &velocity);
  } else {
    audio->PlayAt(producer, nullptr, nullptr);
  }
}

void InfoText(const char *text) {
  if (RMGR && RMGR->infoText) RMGR->infoText->SetText(text);
}

// The network: a car's state from the step (the physics thread with
// physics.async) and commands and chat from the console, each through the
// shared message like every sender; race events; the clock's offset.
RNetwork *ManagerNetwork() { return RMGR ? RMGR->network : nullptr; }
void SendCarState(RCar *car) {
  if (RNetwork *net = ManagerNetwork()) {
    net->GrabGlobalMessage()->OutCarState(car);
    net->ReleaseGlobalMessage();
  }
}
void SendRaceEvent(const REvent *event) {
  if (RNetwork *net = ManagerNetwork()) net->Send(const_cast<REvent *>(event));
}
int ServerClockOffset() {
  RNetwork *net = ManagerNetwork();
  return net && !net->IsServer() ? net->GetClockOffset() : 0;
}
// The scene's car table, once the scene exists.
RScene *SessionScene() { return RMGR ? RMGR->scene : nullptr; }
int SceneCarCount() { return SessionScene() ? SessionScene()->GetCarCount() : 0; }
RCar *SceneCar(int index) { return SessionScene() ? SessionScene()->GetCar(index) : nullptr; }
RCar *SceneFocusCar() { return SessionScene() ? SessionScene()->GetFocusCar() : nullptr; }
RCar *SceneLocalCar() { return SessionScene() ? SessionScene()->GetLocalCar() : nullptr; }
RCar *SceneGhostCar() { return SessionScene() ? SessionScene()->ghostCar : nullptr; }
RCar *ScenePaceCar() { return SessionScene() ? SessionScene()->GetPaceCar() : nullptr; }
void SceneSetPaceCar(RCar *car) {
  if (RScene *s = SessionScene()) s->SetPaceCar(car);
}
// Cars the network grants join the scene, which owns them from then on.
void SceneAddCar(RCar *car) {
  RScene *s = SessionScene();
  if (!s || !s->AddCar(car)) delete car;
}
void SceneRemoveCar(RCar *car) {
  if (RScene *s = SessionScene()) s->RemoveCar(car);
}
// On the thread that runs the steps: the track is replaced only under the
// step lock (RManager::LoadTrack).
bool TrackSurface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) {
  if (!RMGR || !RMGR->track) return false;
  RMGR->track->GetSurfaceInfo(origin, direction, out);
  return true;
}

// The track's grid (kind 0) and pit (kind 1) places, for the cars' warps.
// A place says where the car stands (from) and a point it faces (to); a
// warp wants the car's front first and a point behind it, so the car's nose
// is put on the place, facing along it.
bool TrackPlace(int kind, int n, DVector3 *from, DVector3 *to) {
  RTrack *track = RMGR ? RMGR->track : nullptr;
  if (!track || n < 0 || n >= (kind == 0 ? track->GetGridCount() : track->GetPitCount()))
    return false;
  const RTrackPosition &p = kind == 0 ? track->GetGridPos(n) : track->GetPitPos(n);
  *from = p.from;
  *to = p.from - (p.to - p.from);
  return true;
}

// The track's spline lines: the lap length and each line's distance from
// the start line, from which the cars' race distances come.
float TrackLength() { return RMGR && RMGR->track ? RMGR->track->GetTrackLength() : 0; }
int TrackLineCount() {
  return RMGR && RMGR->track ? RMGR->track->GetSplineRep()->GetLineCount() : 0;
}
bool TrackLine(int index, RTrackLine *out) {
  if (index < 0 || index >= TrackLineCount()) return false;
  const RSplineLine *line = RMGR->track->GetSplineRep()->GetLine(index);
  out->flags = uint32_t(line->flags);
  out->distance = line->distance;
  out->length = line->segment;
  return true;
}

// Whether the loaded track is a night track; -1 without one.
int TrackNight() {
  RTrack *track = RMGR ? RMGR->track : nullptr;
  if (!track) return -1;
  return (track->flags & RTrack::NIGHT) ? 1 : 0;
}

// The track's racing class (1: rally) and its endless box, which cars
// leaving it wrap around; 0 and none without a track.
int TrackRacingClass() { return RMGR && RMGR->track ? RMGR->track->racingClass : 0; }
bool TrackEndlessBox(DVector3 *min, DVector3 *max) {
  const RTrack *track = RMGR ? RMGR->track : nullptr;
  if (!track || !track->IsEndless()) return false;
  *min = track->endlessMin;
  *max = track->endlessMax;
  return true;
}

// On the thread that runs the steps; the frame driver handles it.
void PhysicsError() {
  if (RMGR && RMGR->physics) RMGR->physics->SetPhysicsError();
}

// Read by every plug-in car's step: none steps while the flag is up.
bool PhysicsFailed() {
  return RMGR && RMGR->physics && (RMGR->physics->GetFlags() & RPhysics::PHYSICS_ERROR);
}

// The E2M motion platform's feedback value by index, when there is one.
bool MotionFeedback(int index, float *value) {
  RMotionE2MController *c = RMGR ? vkFindMotionE2MController(RMGR->controllerEngine) : nullptr;
  if (!c) return false;
  *value = c->GetAxis(index);
  return true;
}

// A pedal as the driver pressed it: before the control's shaping.
float ControlRawValue(int slot) {
  const RControl *c =
      RMGR && RMGR->controllerEngine ? RMGR->controllerEngine->GetControl(slot) : nullptr;
  if (!c) return 0;
  return c->IsInverted() ? 1 - c->GetRaw() : c->GetRaw();
}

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

// The cars' and the materials' particle systems, kept by the particle
// manager by name.
WorldParticleEmitter *AddParticleSystem(const char *type, const char *name) {
  WorldParticleEmitter *e = nullptr;
  if (RMGR && RMGR->particleManager) RMGR->particleManager->AddParticleSystem(type, name, &e);
  return e;
}

void RemoveParticleSystem(WorldParticleEmitter *system) {
  if (RMGR && RMGR->particleManager) RMGR->particleManager->RemoveSystem(system);
}

WorldParticleEmitter *FindParticleSystem(const char *name) {
  return RMGR && RMGR->particleManager ? RMGR->particleManager->FindSystem(name) : nullptr;
}

int SceneCamMode() { return RMGR && RMGR->scene ? RMGR->scene->GetCamMode() : -1; }
int SceneCarCameraFlags() { return RMGR && RMGR->scene ? RMGR->scene->GetCarCameraFlags() : -1; }
void SceneDetectTrackCamera() {
  if (RMGR && RMGR->scene) RMGR->scene->OnTrackDirectorStep();
}
// The car cameras' projection: the first "monitor" controller's values.
bool MonitorProjection(float *down, float *up, float *fov) {
  const RMonitorController *monitor =
      vkFindMonitorController(RMGR ? RMGR->controllerEngine : nullptr);
  if (!monitor) return false;
  *down = monitor->GetProjectDown();
  *up = monitor->GetProjectUp();
  *fov = monitor->GetFOV();
  return true;
}

float ViewAspect() { return RMGR ? RMGR->renderAspect * RMGR->pixelAspect : 1.0f; }

void SceneSetCamMode(int mode, int returnMode, float shotLength) {
  if (RMGR && RMGR->scene) RMGR->scene->SetCamMode(mode, returnMode, shotLength);
}

// The dashboards' values the race keeps: the running lap's time, the best
// lap, the place (1 = leading; 0 without a race) and the last split, in ms.
float RaceViewsValue(RRace *race, RCar *car, int variable) {
  if (!race || !car) return 0;
  const RRaceStatus *status = race->GetRaceStatus();
  switch (variable) {
    case 1:
      return status ? float(status->GetCurrentLapTime(car)) : 0;
    case 2:
      return float(race->GetBestLapTime(car));
    case 18:
      return car->index >= 0 && car->index < RRace::MAX_CARS
                 ? float(race->GetEntry(car->index).place + 1)
                 : 0;
    case 19:
      return status ? float(status->GetLastSplitTime(car)) : 0;
    default:
      return 0;
  }
}

// The dashboards' values held above the car: the race's, the lap's starting
// fuel (the scene), the time of day in minutes (the sun) and the current
// pacenote (the track).
float ViewsValue(RCar *car, int variable) {
  if (!RMGR) return 0;
  if (variable == 1 || variable == 2 || variable == 18 || variable == 19)
    return RaceViewsValue(RMGR->race, car, variable);
  if (variable == RVIEWS_LAP_START_FUEL) return RMGR->scene ? RMGR->scene->GetLapStartFuel(car) : 0;
  if (variable == 44) return RMGR->sun ? float(RMGR->sun->GetTimeOfDay()) * 0.01666667f : 0;
  if (variable == 20)
    return RMGR->track && RMGR->track->GetPacenotes()
               ? float(RMGR->track->GetPacenotes()->GetCurrentCode())
               : 0;
  return 0;
}

void GhostKeepBest() {
  if (RMGR && RMGR->scene) RMGR->scene->KeepRecordingAsBest();
}

} // namespace

void RManager::InstallContextHooks() {
  RContextHooks &h = RCTX->hooks;
  // Until the console exists they print nowhere.
  h.consolePrint = &ConsolePrint;
  h.consoleAlert = &ConsoleAlert;
  h.execCommand = &vkExecCommand;
  h.infoText = &InfoText;
  InstallStatsHost();
  h.sendCarState = &SendCarState;
  // Every car gets an AI driver, used or not.
  h.makeRobot = &RRobot::Make;
  h.makeRoute = &RRoute::Make;
  h.sendRaceEvent = &SendRaceEvent;
  h.serverClockOffset = &ServerClockOffset;
  h.sceneCarCount = &SceneCarCount;
  h.sceneCar = &SceneCar;
  h.sceneFocusCar = &SceneFocusCar;
  h.sceneLocalCar = &SceneLocalCar;
  h.sceneGhostCar = &SceneGhostCar;
  h.scenePaceCar = &ScenePaceCar;
  h.sceneSetPaceCar = &SceneSetPaceCar;
  h.sceneAddCar = &SceneAddCar;
  h.sceneRemoveCar = &SceneRemoveCar;
  h.trackSurface = &TrackSurface;
  h.trackPlace = &TrackPlace;
  h.trackLength = &TrackLength;
  h.trackLineCount = &TrackLineCount;
  h.trackLine = &TrackLine;
  h.trackNight = &TrackNight;
  h.trackRacingClass = &TrackRacingClass;
  h.trackEndlessBox = &TrackEndlessBox;
  h.physicsError = &PhysicsError;
  h.physicsFailed = &PhysicsFailed;
  h.controlRawValue = &ControlRawValue;
  h.motionFeedback = &MotionFeedback;
  h.resetMotionTimers = []() {
    if (RMGR) vkResetMotionTimers(RMGR->controllerEngine);
  };
  h.playAtCar = &PlayAtCar;
  h.playHeavyImpact = [](int index, RCar *car) {
    if (RMGR && index >= 0 && index < HEAVY_IMPACTS) PlayAtCar(RMGR->heavyImpacts[index], car);
  };
  h.pause = &PauseEngine;
  h.requireRelease = &RequireRelease;
  RJoystickController::SetForceFeedbackGatherer(&GatherForceFeedback);
  // The time-of-day editor sees every key first while it is open.
  if (app) app->AddKeyboardHandler(&RTOD::EditorKeyEvent);
  if (app) app->AddKeyboardHandler(&RKeyboardController::TrackKeyEvent);
  if (app) app->AddKeyboardHandler(&RDebugStatsKeyEvent);
  // An open data analyser takes the keys, pointer and widget clicks it knows.
  if (app) app->AddKeyboardHandler(&vkAnalyzerEvent);
  RDelayController::SetLoadingPainter(&PaintLoadingImage);
  RInfoPaint::SetLoadingPainter(&PaintLoadingPicture);
  RMotionE2MController::SetStatusPainter(&PaintMotionStatus);
  vkSetScriptingHooks(&scriptingHooks);
  PSetDebugPainter(&kzmPaintDebugPrimitives);
  PRigidBody::SetModelReader(&ReadHullSource);
  h.particleAdd = &AddParticleSystem;
  h.particleRemove = &RemoveParticleSystem;
  h.findParticleSystem = &FindParticleSystem;
  h.sceneCamMode = &SceneCamMode;
  h.sceneCarCameraFlags = &SceneCarCameraFlags;
  h.monitorProjection = &MonitorProjection;
  h.viewAspect = &ViewAspect;
  h.sceneDetectTrackCamera = &SceneDetectTrackCamera;
  h.sceneSetCamMode = &SceneSetCamMode;
  h.viewsValue = &ViewsValue;
  h.carViewsLoad = &RViewsLoadForCar;
  h.carViewsStep = &RViewsStep;
  h.carViewsDelete = &RViewsDelete;
  RChairController::SetShiftLightSource(&RViewsShiftLights);
  h.ghostKeepBest = &GhostKeepBest;
  h.carMovableLoad = &RTrackMovables::LoadCarPart;
  RLog::SetHost(&logHost);
  h.logSaveRun = []() {
    if (RLog *log = TelemetryLog()) log->SaveNow();
  };
  // The result goes out on the client's background sender; later requests
  // are sent in the foreground again.
  h.sendRaceResult = [](const RResultRecord &result) {
    RStatsClient *stats = RMGR ? RMGR->statisticsClient : nullptr;
    if (!stats) return;
    stats->SetAsync(true);
    stats->AddRaceResult(result);
    stats->SetAsync(false);
  };
  h.logRaceResult = [](RCar *car) {
    if (RLog *log = TelemetryLog()) log->OnRaceResult(car);
  };
  RLiveView::SetLogSource(&LiveLogState);
  // The command scripts by name; a car's scripts and handles go when its parts do.
  h.runScript = &RScriptFile;
  h.carScriptsLoad = [](RCar *car) {
    if (RMGR) RMGR->LoadCarScripts(car, false);
  };
  h.carPartsGone = [](RCar *car, bool carDeleted) {
    if (RMGR) RMGR->ForgetCarScripts(car, carDeleted);
  };
  // The live view reads the controller engine for the motion platform and
  // draws with the small font.
  RLiveView::SetEngineSource([]() { return RMGR ? RMGR->controllerEngine : nullptr; });
  RLiveView::SetFontSource([]() { return RMGR ? RMGR->smallFont : nullptr; });
  // Live timing goes out while this machine runs the multiplayer server;
  // a chair that asks for a spectator also waits for an auto-join client.
  RChairController::SetLiveTimingServer(
      []() { return RMGR && RMGR->network && RMGR->network->IsServer(); },
      []() { return RMGR && RMGR->HasAutoJoinClients(); });
}

void RManagerSceneHost::SwapBuffers() { vkSwapBuffers(); }

void RManagerSceneHost::SetupLights(WorldScene *) { vkSceneLightsCallback(); }
