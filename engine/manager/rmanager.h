// The engine's single manager: the host constructs it once with its
// application kind, calls Init once, runs frames through Idle and deletes it
// at exit. Init reads the main settings (velkor.ini) and creates the engine's
// objects in a fixed order; the destructor tears them down in a fixed order.
// Everything reaches them through RMGR (null before construction and after
// deletion).
//
// The values and words the lower parts read (flags, debug switches, car
// values, clock, settings) live in the engine context, RCTX
// (engine/core/rcontext.h); the manager fills it and installs its hooks
// (InstallContextHooks, rmanagerhooks.cpp).
//
// Members that later parts of the engine build are declared here and stay
// null until those parts wire them into Init and Destroy (each such step is
// marked in rmanagerinit.cpp).
//
// Index: construction and settings (rmanager.cpp), Init (rmanagerinit.cpp),
// Destroy (rmanagerdestroy.cpp), frames (rmanagerframe.cpp), hooks
// (rmanagerhooks.cpp), services (rmanagerpause.cpp, rmanagerstate.cpp,
// rmanagerscripts.cpp, rmanagercontrols.cpp, rmanagerslaves.cpp,
// rmanagerservices.cpp).
#pragma once

#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class DBitMapTexture;
class DCamera;
class DFBOCubeMap;
class DFBOTexture;
class DFrameLock;
class DNVidia;
class DTexFont;
class DTexture;
class DWorld;
class PAnalyzer;
class PMoltix;
class PNewtonWorld;
class PSystem;
class QCanvas;
class QComm;
class QFont;
class QInfo;
class QLanguage;
class QMultiGraph;
class QPMD;
class QThread;
class RAudio;
class RAudioProducer;
class RAudioset;
class RAutoJoin;
class RCar;
class RConsole;
class RControllerEngine;
class Renv;
class RDriverProfile;
class RDspCounter;
class RInfoPaint;
class RLevels;
class RLiveView;
class RLoadingIndicator;
class RLog;
class RLogStats;
class RManagerSceneHost;
struct RManagerHooks;
class RMultiview;
class RMusicManager;
class RNetPanel;
class RNetwork;
class RParticleManager;
class RPhysMatMgr;
class RPhysics;
class RNetPhysics;
class RPluginGroup;
class RProfile;
class RQuickLog;
class RTelemetryRT;
class RRace;
class RReplay;
class RScene;
class RScriptManager;
class RSignalGraph;
class RStatsClient;
class RSun;
class RTime;
class RTyreAnalysis;
class RTOD;
class RTrack;
class WorldCallbackNode;
class WorldForegroundNode;
class WorldRainNode;
class WorldScene;
class WorldSkidmarkNode;

class RManager {
public:
  enum { SURFACE_SOUNDS = 10, HEAVY_IMPACTS = 4, DRIVER_PROFILES = 50, SIGNAL_GRAPHS = 4 };
  enum { SESSION_EDIT_CAMERA_OFF = 0x10000000, SESSION_EDIT_CAMERA_ON = 0x11000000 };
  enum { BREAK_GAME = 0x1 }; // breakFlags

  explicit RManager(int applicationKind);
  ~RManager(); // Destroy, then the own text fields
  RManager(const RManager &) = delete;
  RManager &operator=(const RManager &) = delete;

  bool Init(); // always true
  // The seams the parts below reach upward through that nothing but their
  // default answers, by name; Init ends by warning of each
  // (rmanagerseams.cpp).
  static std::vector<const char *> SeamsLeftToDefault();
  static void ReportSeamsLeftToDefault();
  void Destroy();
  void OpenInis();
  void CloseInis();
  void LoadOptions();
  void LoadAssists();
  void LoadLanguage(const char *name);
  const char *GetMachineRole() const { return machineRole.GetCString(); }
  void SetNoControllers() { RCTX->flags |= RMF_NO_CONTROLLERS; }
  void ClearNoControllers() { RCTX->flags &= ~uint32_t(RMF_NO_CONTROLLERS); }
  void SetNoAudio() { RCTX->flags |= RMF_NO_AUDIO; }
  void ClearNoAudio() { RCTX->flags &= ~uint32_t(RMF_NO_AUDIO); }
  int GetMonitors() const { return RCTX->monitors; }
  uint32_t GetFlags() const { return RCTX->flags; }
  bool IsRegistered() const { return registered_; } // false for a refused second manager
  bool IsInitialised() const { return initialised_; }
  bool IsMultiviewSlave() const { return RCTX->multiviewSlave; }

  // The frame (rmanagerframe.cpp): the host's idle procedure calls Idle once
  // a frame; while the clock runs, Update runs the 1 ms steps that bring
  // simulated time up to real time, at most the maximum frame time a frame,
  // or waits for the physics thread to do so. Screens that paint while they
  // wait call PaintFrame.
  void Idle();
  void Update();
  void PaintFrame();
  // The size of the output the frame paints into, when the host's window
  // differs from the main settings' resolution (the track editor's does).
  void SetOutputSize(int width, int height);
  void SampleGraphs(bool physicsRate);
  void UpdateControllers(); // in each step
  void ApplyControls();
  bool Is128msStep() const { return RCTX->stepPhase & RPHASE_128MS; }

  // Pausing, breaking off and resets (rmanagerpause.cpp).
  bool Pause(bool pause); // whether the clock ran before
  bool IsPaused() const;
  void BreakGame();
  bool IsGameBroken() const { return breakFlags & BREAK_GAME; }
  void BreakGameHard();
  void ResetRace(bool showBlack);
  void StartRaceEvent();
  // car null: the focus car; distance < 0: from where the car stands.
  void ResetCar(RCar *car, float distance, bool keepPlace);

  // The state file and identifiers (rmanagerstate.cpp); path null: "velkor.sav".
  bool SaveState(const char *path = nullptr);
  bool LoadState(const char *path = nullptr);
  bool IsValidID(const char *id) const;

  // Scripts of the track and the cars (rmanagerscripts.cpp).
  void LoadTrackScripts(bool showCompileErrors);
  void LoadCarScripts(RCar *car, bool showCompileErrors);
  void LoadScripts(bool showCompileErrors);
  int RemoveCarScripts(RCar *car);
  // A car's parts go (or the car): its scripts, and the script handles of
  // what goes with it (the car's own too when it is deleted).
  void ForgetCarScripts(RCar *car, bool carDeleted);
  // Once a frame: the shared script variables that changed go to the
  // session (and from the server all of them now and then).
  void SendSharedVariables();

  // Controllers and force feedback (rmanagercontrols.cpp).
  void EngageControllers();
  bool WaitForEngage();                  // false after 60 s without the engage ending
  bool ReloadControls(const char *file); // false: the new controls file did not load
  void UpdateControllerOutputs();
  void UpdateForceFeedback();

  // Multiview slave machines through their spawners (rmanagerslaves.cpp).
  void StartSlaves();
  void StopSlaves();

  // The rest of the services (rmanagerservices.cpp).
  typedef bool (*LoadProgress)(int done, int total, const char *text); // false: cancel
  bool LoadTrack(const char *name, LoadProgress progress);
  // A fresh load of the named track in place of the current one, also when
  // it is the same, without LoadTrack's messages; false leaves no track.
  // Every car's wheels forget the surfaces they stood on.
  bool ReplaceTrack(const char *name, LoadProgress progress);
  // Loads the current track object where it stands, made and named by the
  // host (the track editor's), as ReplaceTrack loads the one it makes; false
  // leaves no track, the object deleted.
  bool LoadCurrentTrack(LoadProgress progress);
  // The host's own track object as the current one, under the step lock
  // (nullptr: none); the manager owns it from now on and deletes the one
  // before. The host keeps only a borrowed pointer.
  void SetTrack(std::unique_ptr<RTrack> next);
  RTrack *GetTrack() const { return track_.get(); } // null: none
  Renv *GetEnvironment() const { return environment_; }
  void ResetCarSurfaces();
  void ReloadAILines();
  void GhostStartFinish(int lapTime);
  void CheckStrictExit();
  bool IsStrict() const;
  void SetSearchPath(const char *folder);
  void ResetSearchPath();
  void ForceIni();
  void CycleMirror();
  int StabilityTrace();
  void ResetFrameRates() { lowestFps = highestFps = 0; }
  bool HasAutoJoinClients() const;

  // ---- members, in their fixed order; owned unless marked ----
  int32_t applicationKind;
  RScene *scene = nullptr;
  RConsole *console = nullptr;
  PSystem *parameterRoot = nullptr;
  RControllerEngine *controllerEngine = nullptr;
  std::atomic<bool> engaged{false}; // set by the "Engage" thread
  QThread *engageThread = nullptr;
  int32_t *controllerScratch = nullptr; // three words, with the controller engine
  RAudio *audio = nullptr;
  RTime *time = nullptr;
  RProfile *profiler = nullptr;
  RLog *telemetryLog = nullptr;
  RLogStats *statisticsLines = nullptr;
  QPMD *board = nullptr; // not owned
  RStatsClient *statisticsClient = nullptr;
  DTexture *replayButtonsTexture = nullptr;
  RReplay *replay = nullptr;
  RNetwork *network = nullptr;
  RScriptManager *scriptManager = nullptr;
  RPhysMatMgr *materialManager = nullptr;
  RMultiview *multiview = nullptr; // from the application (vkGetMultiview)
  RAutoJoin *autoJoin = nullptr;
  RPhysics *physics = nullptr;
  PNewtonWorld *newtonWorld = nullptr;
  RNetPhysics *physicsBridge = nullptr; // the networked physics client, never enabled
  qstring defaultFontName;
  DTexFont *defaultFont = nullptr;
  QFont *largeFont = nullptr;
  QFont *smallFont = nullptr;
  QFont *defaultSmallFont = nullptr;
  DTexture *envMapTexture = nullptr;
  RLoadingIndicator *loadingIndicator = nullptr;
  WorldScene *worldScene = nullptr;
  DWorld *world = nullptr;
  DCamera *camera = nullptr;
  DCamera *secondCamera = nullptr;
  WorldRainNode *rainNode = nullptr;
  WorldSkidmarkNode *skidmarkNode = nullptr;
  WorldForegroundNode *foregroundNode = nullptr;
  WorldCallbackNode *dialsNode = nullptr;
  DFBOCubeMap *liveEnvMap = nullptr;
  DTexture *liveEnvMapTexture = nullptr; // the cube map as the 3D library's texture
  DFBOTexture *mirrorFBO = nullptr;
  DTexture *mirrorFBOTexture = nullptr;
  DBitMapTexture *mirrorBitmapTexture = nullptr;
  int32_t rainTextureRef = 0, secondTextureRef = 0;
  DBitMapTexture *fadeOutTexture = nullptr;
  RDspCounter *onScreenCounter = nullptr;
  DFrameLock *frameLock = nullptr;
  int32_t frameCount = 0;
  RParticleManager *particleManager = nullptr;
  int32_t heatVariable = -1;
  RMusicManager *musicManager = nullptr;
  RAudioset *surfaceSounds[SURFACE_SOUNDS] = {};
  RAudioProducer *heavyImpacts[HEAVY_IMPACTS] = {};
  RPluginGroup *motionPlugins = nullptr;
  QInfo *particleSettings = nullptr;
  QInfo *info = nullptr; // the main settings
  QInfo *serverSettings = nullptr;
  qstring machineRole;
  RLevels *levels = nullptr;
  bool hardBreak = false;
  int32_t windowWidth = 1, windowHeight = 1;
  float pixelAspect = 1;
  float renderAspect = 1;
  float gamma = 1;
  int32_t hideCursor = 1;
  int32_t maxFrameTime = 0; // ms, limits.max_sim_time_per_frame
  QLanguage *language = nullptr;
  QLanguage *fallbackLanguage = nullptr;
  QLanguage *texts = nullptr;
  qstring textLanguage;
  RTOD *timeOfDay = nullptr;
  float simpleMirror[4] = {0, 20, 100, 50}; // x, y, width, height
  float mirrorFov = 60, mirrorUpdateRate = 1, mirrorVisibility = 100;
  float mirrorExtinction = 1, mirrorLODFactor = 1;
  float mirrorOffset[3] = {0, 0, 0};
  float mirrorAngle = 0, mirrorTexStart = 0, mirrorTexEnd = 1;
  int32_t mirrorSize[2] = {128, 128};
  QRect minimap;
  qstring shaderPath;
  qstring fullscreenShaderPath;
  int32_t liveMapSidesPerFrame = 3;
  int32_t liveMapFramesPerUpdate = 1;
  uint32_t liveMapFlags = 0; // bit 0: render once; bit 1: rendered since the light changed
  RDriverProfile *driverProfiles[DRIVER_PROFILES] = {};
  int32_t sessionState = 0;
  uint32_t breakFlags = 0;
  RRace *race = nullptr;
  RSignalGraph *signalGraphs[SIGNAL_GRAPHS] = {};
  RInfoPaint *infoText = nullptr;
  PMoltix *curveSet = nullptr;
  PAnalyzer *analyzer = nullptr;
  RNetPanel *networkPanel = nullptr;
  RTyreAnalysis *stabilityAnalysis = nullptr;
  int32_t slowMotion = 0; // ms, timing.slomo
  QMultiGraph *graphSet = nullptr;
  int32_t liveMapShown = -1;
  RQuickLog *quickLog = nullptr;
  RTelemetryRT *telemetryRT = nullptr;
  QComm *consoleEcho = nullptr;
  int32_t nextStabilityTrace = 0;
  DNVidia *performanceCounters = nullptr;
  float lowestFps = 0, highestFps = 0;
  int32_t stencilBits = 0; // of the frame buffer, when projected shadows were asked for
  // Held here until its owner comes: the track's sun (made from the track's
  // look by vkApplyTrackLook).
  RSun *sun = nullptr;
  RLiveView *liveView = nullptr; // the commissioning panel, hidden until asked for

private:
  void ReadConstructionSettings();
  void ReadDebugSwitches();
  void ReadTimingAndCarValues();
  void CreateFonts();
  void CreateLanguages();
  void CreateWorldScene();
  void CreateConsole();
  void CreateFrameLock();
  void CreatePhysicsRunner();
  void CreateLiveEnvMap();
  void ReadShadowSettings();
  void CreatePhysicsWorld();
  void ApplyTextureFilters();
  void ReadMirrorSettings();
  void CreateSceneNodes();
  void CreateCameras();
  void CreateEnvMapTexture();
  void CreateTextureMirror();
  void ReadResetAssists();
  // More of Init's steps (rmanagerinit.cpp), each where Init calls it.
  void CreateFadeOutTexture();    // "data/images/fadeout.tga"
  void SeedRandom();              // dev.random_seed, or the clock
  void CreateSignalsAndLogs();    // signal graphs, counters, clock, telemetry log, levels
  void ReadCarLimits();           // the dbg_car limits every car reads
  void CreatePhysicsBridge();     // motion plug-ins and the network physics bridge
  void ReadPixelAspect();         // resolution.aspect, 1 when too small
  void ReadTextureSwitches();     // hidden cursor, texture and compression flags, stub
  void CreateReplay();            // real-time telemetry, the replay and its recorder
  void CreateAudio();             // audio and music, surface sounds, heavy impacts
  void CreateDriverProfiles();    // one with dev.fast_start, else all
  void CreateSceneAndMaterials(); // statistics client, environment, materials, scene
  void CreateControllers();       // the controls file's controllers, unless left out
  // Destroy's steps in their order (rmanagerdestroy.cpp); each clears what it deletes.
  void DestroySimulation();        // scripts, physics thread, network, scene, race, clock
  void DestroyTrackAndSounds();    // track, skid marks, materials, sun, surface sounds
  void DestroyPanelsAndFonts();    // graphs, panels, audio, fonts, env map, counters
  void DestroyLogsAndConsole();    // engage, telemetry log, settings, statistics, console
  void DestroyReplayAndTextures(); // textures, replay and its recorder, profiles
  void DestroyWorldScene();        // cameras, scene nodes, scene graph, env map, mirror
  void DestroyTablesAndWorld();    // script tables, languages, physics world, links
  void UnhookEverything();         // shaders' options, hooks, keyboard handlers, controls
  // What the statistics pages read of the manager (rmanagerstats.cpp).
  void InstallStatsHost();
  void InstallContextHooks();
  // The multiplayer transport, its hooks and its server (rmanagernetwork.cpp).
  void CreateNetwork();
  void DestroyNetwork();
  // The multiview object and the auto-join link (rmanagermultiview.cpp).
  void CreateLinks();
  void UpdateLinks();
  void DestroyLinks();
  void DeleteAutoJoin();
  void ResetAfterPhysicsError(); // red screen, message, the local car back on the track
  // The current track object's load under the step lock (the caller holds
  // it), then what follows a load outside it (rmanagerservices.cpp).
  bool LoadTrackObject(LoadProgress progress);
  void FinishTrackLoad();
  // Under the step lock (the caller holds it): the current track goes, after
  // what scripts hold of it, and next takes its place. The one place a track
  // is deleted.
  void PutTrack(std::unique_ptr<RTrack> next);
  static QCanvas *GetMainCanvas(); // null without the main window

  bool registered_ = false;
  bool initialised_ = false;
  RManagerSceneHost *sceneHost_ = nullptr;
  std::unique_ptr<RControlsHost> controlsHost_; // installed in RCTX from Init to Destroy
  std::unique_ptr<RTrack> track_;
  Renv *environment_ = nullptr; // the scene's, made by Init, held here until its owner comes

public:
  // The answers to the parts below, made at the first Init; they outlast
  // Destroy, which takes them back, until the context is reset.
  std::unique_ptr<RManagerHooks> hooks;
};

extern RManager *RMGR;
