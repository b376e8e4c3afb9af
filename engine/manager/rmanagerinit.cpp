// RManager::Init: the engine built from the main settings in a fixed order:
// each object is made after what it reads at its creation (the settings, the
// clock, the console, the scene), and Destroy takes them down in an order
// that never leaves one pointing at another already gone.
#include "engine/manager/rmanager.h"
#include "engine/manager/rmanagerhookset.h"
#include "engine/manager/rmanagerviews.h"
#include "engine/manager/rloadingindicator.h"
#include "engine/manager/rmanagerrace.h"
#include "engine/network/rstatsclient.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/rsmalllogs.h"

#include "engine/car/raudioset.h"
#include "engine/car/rcar.h"
#include "engine/car/rnetphysics.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/core/rplugin.h"
#include "engine/core/rtime.h"
#include "engine/core/vkapp.h"
#include "engine/core/vkfiles.h"
#include "engine/core/vkscreen.h"
#include "engine/core/raudio.h"
#include "engine/core/raudioproducer.h"
#include "engine/manager/renv.h"
#include "engine/manager/rmusicmanager.h"
#include "engine/manager/rtod.h"
#include "engine/manager/rdspcounter.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rmanagerscenehost.h"
#include "engine/manager/rmanagerswitches.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/network/rlog.h"
#include "engine/scripting/rconsole.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/scripting/rprofile.h"
#include "engine/scripting/rscriptmanager.h"
#include "engine/track/replay/rreplay.h"
#include "engine/core/vkreport.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/display/dframelock.h"
#include "kzm/display/dnvidia.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dcubemap.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qfont.h"
#include "vendax/core/language.h"
#include "vendax/core/log.h"
#include "vendax/core/objectmanager.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/worldcallbacknode.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/nodes/worldrainnode.h"
#include "world/nodes/worldskidmarknode.h"
#include "world/renderer/worldrenderer.h"
#include "world/renderer/worldshadowmapper.h"
#include "world/scene/worlddetailcontroller.h"
#include "world/scene/worldscene.h"

#include <cstdio>
#include <string>

namespace {

// The scene's callback node calls a plain function with one intptr_t. The dials need no argument,
// so CreateWorldScene registers this with 0 and the value is dropped here.
void PaintDials(intptr_t) { vkDials3DCallback(); }

// The manager's replay, recording while it exists.
class ManagerReplayRecorder final : public RReplayRecorder {
public:
  explicit ManagerReplayRecorder(RManager &manager) : m_(manager) {}
  // Like its siblings below, this looks the replay up on each call and does nothing while there is
  // none, so cars and wheels may report at any time.
  void RecordCar(RCar *car) override {
    if (RReplay *r = Replay()) r->RecordCar(car);
  }
  void SkidTake(int strip) override {
    if (RReplay *r = Replay()) r->AddSkidTake(strip);
  }
  void SkidPoint(int strip, const DVector3 &pos, float intensity) override {
    if (RReplay *r = Replay()) r->AddSkidPoint(strip, pos, intensity);
  }
  void SkidEnd(int strip) override {
    if (RReplay *r = Replay()) r->AddSkidEnd(strip);
  }
  void Smoke(RCar *car, const DVector3 &pos, const DVector3 &direction) override {
    // The smoke is stored under the car's index, so a null car has to be dropped before the index
    // is read.
    if (RReplay *r = Replay(); r && car) r->AddSmoke(car->index, pos, direction, 1);
  }
  void CarName(const char *name, int sceneIndex) override {
    if (RReplay *r = Replay()) r->AddCarName(name, sceneIndex);
  }

private:
  // Read afresh from the manager each time and never cached: the recorder is made with the hooks
  // at the start of Init, long before CreateReplay sets the pointer.
  RReplay *Replay() const { return m_.replay; }

  RManager &m_;
};

// A plain function for consoleEcho to call. The line goes in as an argument of "%s", so a percent
// sign in it is printed and not taken as a format.
void EchoLine(const char *line) { RCTX->ConsolePrint("%s\n", line); }

// Adds the folder and nothing else: "din14" becomes "data/fonts/din14", without an extension.
std::string FontPath(const char *name) { return std::string("data/fonts/") + name; }

// A texture font made and scaled to the window; the scale factors pass through
// the virtual screen.
QFont *MakeFont(const std::string &path, float scaleX, float scaleY) {
  // The caller owns the font. It comes back even when Create failed, only unscaled, so the result
  // is not null but may have nothing to draw.
  QFont *font = new QFont(path.c_str());
  if (font->Create()) font->SetScale(vkScaleWidth(scaleX), vkScaleY(scaleY));
  return font; // a missing font said so itself
}

} // namespace

// Called by the RManagerHooks constructor, so the recorder exists before the replay does. The
// class itself stays private to this file, and the hooks own the result.
std::unique_ptr<RReplayRecorder> vkMakeManagerReplayRecorder(RManager &manager) {
  return std::make_unique<ManagerReplayRecorder>(manager);
}

// Returns false only for a manager that was refused. Failures further down are warned about where
// they happen and do not stop the start. The steps share the manager's fields and RCTX, so moving
// one means checking what it reads from the steps above it.
bool RManager::Init() {
  if (!registered_) {
    qerr("RManager:Init(); this manager was refused; the first one stays");
    return false;
  }
  // A second call reports success and builds nothing twice. The flag goes up before the work, so a
  // call arriving while Init is still running also returns here.
  if (initialised_) return true;
  initialised_ = true;
  // First, so that the parts made below find their services in RCTX. The services test for each
  // object as they are called, which lets them be installed before those objects exist.
  InstallContextHooks();

  CreateFadeOutTexture();
  // The multiview object comes from the host program; it reads its own
  // settings later, in CreateLinks, which also settles whether this machine
  // is a slave.
  multiview = vkGetMultiview ? vkGetMultiview() : nullptr;
  // Settings opened earlier are kept. Nearly every step from here on reads info, so nothing that
  // needs a setting may move above this line.
  if (!info) OpenInis();
  // What a slave leaves out (its own log, controls, physics thread) is
  // decided from here on.
  RCTX->multiviewSlave = multiview && info->GetInt("multiview.slave", 0);
  // Before the larger parts are made, so that whatever they draw at their creation already comes
  // from the chosen seed.
  SeedRandom();
  info->GetString("machine.role", machineRole, "");
  // Has to precede CreateFonts, which builds the default font's path from this name.
  info->GetString("graphics.default_font", defaultFontName, "din14");
  CreateFonts();
  // The info text and the loading indicator.
  infoText = new RInfoPaint();
  loadingIndicator = new RLoadingIndicator();
  // Before CreateConsole, which ends by printing a text from the language file.
  CreateLanguages();
  performanceCounters = new DNVidia(info->GetBool("dev.nvidia_perf", false));
  // Makes the scene that the particle manager, the skid marks, the rain, the foreground node and
  // the mirror's renderer calls all depend on.
  CreateWorldScene();
  CreateConsole();
  // No network panel is made: networkPanel stays null.
  scriptManager = new RScriptManager;
  stabilityAnalysis = new RTyreAnalysis;
  consoleEcho = new QComm(&EchoLine);
  CreateFrameLock();
  // Makes the profiler, which CreatePhysicsRunner may disable, the clock, which
  // ReadTimingAndCarValues sets, and the telemetry log, which CreateSceneAndMaterials hands to the
  // statistics client.
  CreateSignalsAndLogs();
  CreatePhysicsRunner();
  ReadCarLimits();
  CreatePhysicsBridge();
  timeOfDay = new RTOD;
  // Decides RMF_NO_ENVMAP, which CreateEnvMapTexture tests further down.
  CreateLiveEnvMap();
  LoadOptions();
  RReadSwitches(info, RSWITCH_NAMES);
  ReadShadowSettings();
  ReadDebugSwitches();
  ReadTimingAndCarValues();
  LoadAssists();
  CreatePhysicsWorld();
  ReadPixelAspect();
  ApplyTextureFilters();
  ReadMirrorSettings();
  ReadTextureSwitches();
  // Before CreateCameras: the far plane is taken from the visibility read at the end of this step.
  CreateSceneNodes();
  CreateCameras();
  CreateEnvMapTexture();
  CreateTextureMirror();
  // The network (and its server), the multiview and auto-join links, the
  // real-time telemetry ("test.run") and the replay with its buffer, which
  // records what the cars and the network hand its recorder.
  CreateNetwork();
  CreateLinks();
  CreateReplay();
  CreateAudio();
  CreateDriverProfiles();
  vkCreateRace(this);
  ReadResetAssists();
  CreateSceneAndMaterials();
  CreateControllers();
  lowestFps = highestFps = 0;
  ReportSeamsLeftToDefault();
  return true;
}

void RManager::CreateFadeOutTexture() {
  // The fade-out picture. Every texture made here holds the reference its
  // creation gave (wrappers of frame buffers take one), given back at teardown.
  fadeOutTexture = new DBitMapTexture();
  // Format and compression are chosen before the load, since OpenGL fixes a texture's internal
  // format when its image is uploaded.
  fadeOutTexture->SetInternalFormat(GL_RGB);
  fadeOutTexture->DisableCompression();
  fadeOutTexture->LoadFromFile("data/images/fadeout.tga");
}

void RManager::SeedRandom() {
  // The one random source: the clock, or a seed for a run that repeats.
  int seed = info->GetInt("dev.random_seed", 0);
  // Zero means no fixed seed, so 0 itself cannot be chosen as one. A negative seed passes through
  // uint32_t first: -1 becomes 4294967295 and is not sign-extended to 64 bits.
  if (seed != 0)
    QRandomSeed(uint64_t(uint32_t(seed)));
  else
    QRandomSeedFromClock();
}

void RManager::CreateSignalsAndLogs() {
  // The four signal graphs, sampled per step; the telemetry log and the
  // statistics lines after the clock.
  for (int i = 0; i < SIGNAL_GRAPHS; i++)
    signalGraphs[i] = new RSignalGraph(i, RSignalGraph::STEP_MODE);
  liveView = new RLiveView();
  onScreenCounter = new RDspCounter(info);
  profiler = new RProfile();
  time = new RTime(info);
  // Shared at once, so that the log, the statistics lines and everything made later can reach the
  // clock through RCTX.
  RCTX->time = time;
  telemetryLog = new RLog(info);
  statisticsLines = new RLogStats();
  levels = new RLevels(info);
}

void RManager::ReadCarLimits() {
  RCarValues &car = RCTX->car;
  // A missing key gives the default beside it. These limits are written into the values shared
  // through RCTX, so they are in place before Init makes the physics world, the network or the
  // race.
  car.maxLinearVelocity = info->GetFloat("dbg_car.max_linear_velocity", 999);
  car.maxAngularVelocity = info->GetFloat("dbg_car.max_angular_velocity", 999);
  car.maxSlipLength = info->GetFloat("dbg_car.max_slip_len", 999);
  car.maxTanSlipAngle = info->GetFloat("dbg_car.max_tan_sa", 0.75f);
  car.maxBrakeReduction = info->GetFloat("dbg_car.max_brake_reduction", 0.2f);
}

void RManager::CreatePhysicsBridge() {
  motionPlugins = new RPluginGroup("motion");
  physicsBridge = new RNetPhysics;
  // Initialised before it is shared, so nobody finds a half-made bridge in RCTX. It is made
  // whatever the settings say; its users ask IsEnabled before they take motion from it.
  physicsBridge->Init();
  RCTX->physicsBridge = physicsBridge;
}

void RManager::ReadPixelAspect() {
  pixelAspect = info->GetFloat("resolution.aspect", 1);
  // Also catches zero and negative values: 0 or -1.5 becomes 1, while 0.5 is kept.
  if (pixelAspect < 0.00001f) {
    qwarn("resolution.aspect (pixel aspect ratio) is too small; using 1");
    pixelAspect = 1;
  }
}

void RManager::ReadTextureSwitches() {
  hideCursor = info->GetInt("graphics.hide_cursor", 1);
  DGlobal *g = kzmGetDGlobal();
  // Both bits are cleared first, so the settings alone decide them whatever stood there before;
  // the other flags stay untouched.
  g->textureFlags &= ~uint32_t(DGlobal::TEXTURES_ENABLED | DGlobal::COMPRESSION_ALLOWED);
  // The defaults differ: with neither key given, textures are off and compression is allowed.
  if (info->GetInt("textures.enable", 0)) g->textureFlags |= DGlobal::TEXTURES_ENABLED;
  if (info->GetInt("textures.compression", 1)) g->textureFlags |= DGlobal::COMPRESSION_ALLOWED;
  // The present name serves as its own default, so a missing key leaves it as it was.
  info->GetString("textures.stub", g->stubTexture, g->stubTexture.GetCString());
}

void RManager::CreateReplay() {
  telemetryRT = new RTelemetryRT(info);
  telemetryRT->Open("test.run");
  replayButtonsTexture = new DBitMapTexture("data/images/repbuts.tga");
  replay = new RReplay;
  // Too little memory is only warned about: the replay object stays, and the recorder is still
  // installed below.
  if (!replay->Init())
    vkWarning("RManager: no memory for the replay buffer of %d bytes", replay->GetSize());
  // The cars' states, the wheels' effects and the network's new cars,
  // recorded as they come.
  RCTX->Install(hooks->replayRecorder.get());
}

void RManager::CreateAudio() {
  // With RMF_NO_AUDIO both audio and musicManager are left unmade, so code that uses them has to
  // test for null, as PlayAtCar does. The surface sets below are made either way.
  if (!(RCTX->flags & RMF_NO_AUDIO)) {
    audio = new RAudio(info);
    RCTX->audio = audio;
    musicManager = new RMusicManager;
    musicManager->CountSongs();
  }
  // The ten surface sound sets, one per surface type, silent until the
  // focus car's wheels feed them.
  for (int i = 0; i < SURFACE_SOUNDS; i++) {
    // The loop number is the surface type's number, so a set sits at the same index here and in
    // RCTX. A change in the order of the types moves the sounds with it.
    surfaceSounds[i] = new RAudioset(nullptr, RSurfaceType::SurfaceTypeName(i));
    surfaceSounds[i]->Load(info);
    surfaceSounds[i]->SetValue(0);
    RCTX->surfaceSounds[i] = surfaceSounds[i];
  }
  // The heavy impacts, each only when its file is there.
  if (audio) {
    for (int i = 0; i < HEAVY_IMPACTS; i++) {
      // Large enough for whatever number is printed: 25 fixed characters, at most 11 for an int
      // and the closing zero make 37.
      char file[40];
      snprintf(file, sizeof file, "data/audio/heavy_imp_%d.wav", i + 1);
      // Files count from 1 and slots from 0, so slot 0 holds heavy_imp_1.wav. A missing file
      // leaves its own slot unfilled and does not shift the later ones.
      if (!QFileExists(file)) continue;
      heavyImpacts[i] = new RAudioProducer(file);
      heavyImpacts[i]->SetLoop(false);
      heavyImpacts[i]->SetVolume(1);
    }
  }
}

void RManager::CreateDriverProfiles() {
  // Every profile starts as "default"; a driver joining names it.
  const int profiles = info->GetInt("dev.fast_start", 0) ? 1 : DRIVER_PROFILES;
  // With dev.fast_start only slot 0 is filled, so code that walks all the profiles has to expect
  // slots without one.
  for (int i = 0; i < profiles; i++) {
    driverProfiles[i] = new RDriverProfile();
    driverProfiles[i]->Load();
  }
}

void RManager::CreateSceneAndMaterials() {
  // The statistics client; the scene's environment comes first (the
  // manager keeps it), then the materials and the scene.
  statisticsClient = new RStatsClient;
  statisticsClient->Load(info, "statsclient");
  // A static setting, shared by the whole class. The log was made in CreateSignalsAndLogs, so the
  // pointer handed over is already the final one.
  RStatsClient::SetRunLog(telemetryLog);
  environment_ = new Renv;
  materialManager = new RPhysMatMgr;
  // Shared before the materials are loaded, so the manager can be reached through RCTX while they
  // are read.
  RCTX->materials = materialManager;
  // The engine's materials now, so that cars loaded before a track get
  // their groups; a track's load reads them again with its own.
  if (QFileExists("data/physics/materials.ini")) materialManager->LoadMaterials();
  // Takes the manager itself, so the environment and the materials are set in it before the
  // scene's constructor runs.
  scene = new RScene(*this);
}

void RManager::CreateControllers() {
  // With the controls file's controllers (ini.controls, the shipped
  // keyboard default unless set), so a car drives without a device.
  if (!(RCTX->flags & RMF_NO_CONTROLLERS)) {
    // Under RMF_NO_CONTROLLERS the engine stays unmade. The services allow for that:
    // RequireRelease then does nothing and ControlRawValue gives 0.
    controllerEngine = new RControllerEngine;
    // The empty braces set all three numbers to zero; without them the array would start with
    // undefined values.
    controllerScratch = new int32_t[3]{};
    // Loading comes before connecting, because the file decides which controllers there are to
    // connect.
    controllerEngine->LoadControllers();
    controllerEngine->ConnectControllers();
  }
}

void RManager::CreateFonts() {
  std::string path = FontPath(defaultFontName.GetCString());
  defaultFont = new DTexFont(path.c_str()); // a missing font says so itself
  // Other parts draw with this same object and do not get a copy, so a later change of its scale
  // shows in their text too.
  RCTX->textFont = defaultFont;
  defaultFont->SetScale(vkScaleWidth(0.7f), vkScaleY(0.7f));
  // The large and the small font use the same file but are separate objects, because the scale
  // belongs to the font: with one object both would have the size set last.
  largeFont = MakeFont(FontPath("arial24"), 1.2f, 1.5f);
  smallFont = MakeFont(FontPath("arial24"), 0.6f, 0.7f);
  defaultSmallFont = MakeFont(path, 0.6f, 0.7f);
}

void RManager::CreateLanguages() {
  qstring locale;
  info->GetString("ini.locale", locale, "velkor_english.txt");
  std::string path = std::string("data/locale/") + locale.GetCString();
  const char *standard = "data/locale/velkor_english.txt";
  language = new QLanguage(path.c_str(), 2);
  // When the chosen file is the standard one no fallback is made, as it would only repeat the same
  // texts. With another file, a text it lacks can come from the English one.
  if (path != standard) {
    fallbackLanguage = new QLanguage(standard, 2);
    language->SetFallback(fallbackLanguage);
  }
  RCTX->language = language;
  // A separate setting from ini.locale: that one picks the file of texts, this one names the
  // language for LoadLanguage and the built-in texts. Changing one does not change the other.
  info->GetString("ini.locale_uc", textLanguage, "english");
  // The few texts built in twice (safety, platform states) follow the texts.
  if (app) app->SetLanguageNumber(textLanguage == "french" ? 1 : 0);
  LoadLanguage(textLanguage.GetCString());
}

void RManager::CreateWorldScene() {
  WorldRendererInstall();
  sceneHost_ = new RManagerSceneHost;
  // The host gets the window's size before the scene is made with it, so the scene can ask for it
  // from its constructor on.
  sceneHost_->outputWidth = windowWidth;
  sceneHost_->outputHeight = windowHeight;
  worldScene = new WorldScene(sceneHost_);
  RCTX->scene = worldScene;
  // An unchecked cast: it relies on the scene's renderer being a WorldRenderer, so
  // WorldRendererInstall has to stay above the scene's creation.
  auto *renderer = static_cast<WorldRenderer *>(worldScene->GetRenderer());
  // Shader files take their special maps, and render targets their state
  // cache, from the active renderer.
  kzmGetDGlobal()->renderer = renderer;
  renderer->SetShaderFolder(shaderPath.GetCString());
  // A copy in a fixed buffer for the lower parts. A path longer than the buffer is cut without a
  // message, but the text is still terminated.
  snprintf(RCTX->shaderFolder, sizeof RCTX->shaderFolder, "%s", shaderPath.GetCString());
  renderer->SetFullscreenShaderFolder(fullscreenShaderPath.GetCString());
  DGPUShaderManager *programs = kzmGetGPUShaderManager();
  // The options start empty, so the defines gathered below follow from the present settings alone
  // and are not added twice.
  programs->ClearOptions();
  // Comes before the flag tests below, which look at the scene, the shadow mapper and the renderer
  // as these settings left them.
  worldScene->LoadSettings(info, "renderer");
  // Cleared after LoadSettings, so that lod.enable has the last word. With the key missing, detail
  // levels are off.
  if (!info->GetBool("lod.enable", false))
    worldScene->SetFlags(worldScene->GetFlags() & ~uint32_t(WorldScene::LODS_ALLOWED));
  auto *mapper = static_cast<WorldShadowMapper *>(worldScene->GetShadowMapper());
  // The defines have to be added before the shaders that depend on them are compiled, so this
  // block stays ahead of the nodes that load shaders. A scene may have no shadow mapper, hence the
  // null test.
  if (mapper && (mapper->GetFlags() & WorldShadowMapper::ENABLED))
    programs->AddCompilerOption("-DCSM");
  if (renderer->GetOptions() & WorldRenderer::ATI) programs->AddCompilerOption("-DATI");
  if (info->GetBool("renderer.shadowmapping.blur", false))
    programs->AddCompilerOption("-DCSM_BLUR");
  if (info->GetBool("damage.texture_damage.vertex_damage", false))
    programs->AddCompilerOption("-DTEXDMG_CHANGE_VERTS");
  programs->AddCompilerOption("-O3");
  // Each machine would set the exposure from its own part of the view, and neighbouring screens
  // could differ in brightness.
  if (IsMultiviewSlave() && (worldScene->GetFlags() & WorldScene::AUTO_EXPOSURE)) {
    qwarn("Multiview slaves should turn off auto exposure - implicitly turning it off for now");
    worldScene->SetFlags(worldScene->GetFlags() & ~uint32_t(WorldScene::AUTO_EXPOSURE));
  }
  particleManager = new RParticleManager(worldScene, &particleSettings);
  dialsNode = new WorldCallbackNode(worldScene, "dials3D", &PaintDials, 0);
  worldScene->AddNode(dialsNode, nullptr);
  worldScene->GetCameraManager()->AddViewport(QRect(0, 0, windowWidth, windowHeight));
  // Halved only after the viewport was added: with a window 3840 wide the viewport keeps 3840,
  // while the host reports an output of 1920.
  if (GetMonitors() == 2) sceneHost_->outputWidth = windowWidth / 2;
  heatVariable = worldScene->AddVar("heat", WorldSceneVar::INT);
  WorldDetailController *detail = worldScene->GetDetail();
  detail->SetDesiredFps(info->GetInt("renderer.desired_fps", 0));
  // With both limits at their default of 1 the controller has no range to move in, so the detail
  // stays fixed unless the settings widen it.
  detail->SetMinDetail(info->GetFloat("renderer.min_detail", 1.0f));
  detail->SetMaxDetail(info->GetFloat("renderer.max_detail", 1.0f));
}

void RManager::CreateConsole() {
  QRect rect(info->GetInt("console.x", 0), info->GetInt("console.y", 0),
             info->GetInt("console.wid", 480), info->GetInt("console.hgt", 200));
  qstring host, logName;
  info->GetString("console.host", host, "");
  info->GetString("console.logfile", logName, "");
  uint32_t flags = 0;
  // Painting and working are separate switches: with console.paint=0 and console.enable=1 the
  // console is enabled but carries no PAINTED flag.
  if (info->GetInt("console.paint", 1)) flags |= RConsole::PAINTED;
  if (info->GetInt("console.enable", 1)) flags |= RConsole::ENABLED;
  int portMT = info->GetInt("console.port_mt", 26002);
  int port = info->GetInt("console.port", 26000);
  int autoHide = info->GetInt("console.autohide", 0);
  int lines = info->GetInt("console.maxline", 10);
  console = new RConsole(rect, lines, autoHide, host.GetCString(), port, portMT,
                         logName.GetCString(), flags);
  // The console shares the manager's default font, so CreateFonts has to have run.
  console->SetFont(defaultFont);
  // Port 0, the default, means no such server.
  if (int serverPort = info->GetInt("console.port_server", 0))
    console->AddNetworkServer(serverPort);
  // The translated text is printed through "%s", so a percent sign in a language file cannot be
  // taken as a format.
  console->Printf("%s", language->GetString("console.activated"));
}

void RManager::CreateFrameLock() {
  frameLock = new DFrameLock;
  frameLock->SetSwapInterval(info->GetInt("resolution.vsync", 0));
  // Set ahead of EnableFrameLock, so that the call finds the choice already made.
  frameLock->SetForce(info->GetBool("resolution.frame_lock_force", false));
  if (info->GetBool("resolution.frame_lock", false)) frameLock->EnableFrameLock();
  int group = info->GetInt("resolution.swap_group", 0);
  int barrier = info->GetInt("resolution.swap_barrier", 0);
  // One number other than 0 is enough: group 1 with barrier 0 still joins. Only when both are 0 is
  // the step left out.
  if (group || barrier) frameLock->JoinSwapGroup(group, barrier);
}

void RManager::CreatePhysicsRunner() {
  uint32_t flags = 0;
  if (info->GetInt("physics.async", 0)) {
    // A slave stays on the main thread even when physics.async is set: flags keeps 0, and the
    // profiler stays on.
    if (info->GetInt("multiview.slave", 0)) {
      qwarn("physics.async is set to 1, but this should be 0 for multiview slaves. Forcing to 0.");
    } else {
      qmsg("Profiling disabled in async physics mode.\n");
      flags = RPhysics::ASYNC;
      // Needs the profiler from CreateSignalsAndLogs; if this step ran earlier, the null test
      // would skip the call and profiling would stay on beside the physics thread.
      if (profiler) profiler->Disable();
    }
  }
  physics = new RPhysics(flags);
  // Changes a step reads are made under the runner's lock while it has its thread.
  if (physics->IsAsync()) RCTX->stepLock = physics->GetMutex();
}

void RManager::CreateLiveEnvMap() {
  // A missing envmap.enable counts as 0, so environment mapping is off unless asked for. The live
  // map below has its own key and does not look at this one.
  if (info->GetInt("envmap.enable", 0) == 0) RCTX->flags |= RMF_NO_ENVMAP;
  if (info->GetInt("envmap.live_track", 0)) {
    RCTX->flags |= RMF_LIVE_ENVMAP;
    // Without the frame buffer only the flag is set; liveEnvMap and its texture are not made, so
    // the flag alone does not promise them.
    if (info->GetInt("envmap.live_track.fbo", 0)) {
      int size = info->GetInt("envmap.live_track.size", 256);
      liveEnvMap = new DFBOCubeMap(size, size);
      int bits = info->GetInt("envmap.live_track.bits", 8);
      // Chosen before Create, which allocates the images. 16 asks for half-float colours, 8 keeps
      // the class's own format, and another number, say 32, is warned about and treated like 8.
      if (bits == 16)
        liveEnvMap->SetInternalFormat(GL_RGB16F);
      else if (bits != 8)
        qwarn("envmap.live_track.bits=%d; unsupported (only 8 or 16 allowed)", bits);
      liveEnvMap->Create();
      liveEnvMapTexture = new DTexture();
      liveEnvMapTexture->Attach();
      // The wrapper takes the frame buffer's texture id, which exists only after Create. It shows
      // the same image and copies nothing, so it is of use only as long as the frame buffer lives.
      liveEnvMapTexture->SetTextureID(liveEnvMap->GetColorTexture(0));
      kzmGetDGlobal()->liveEnvMap = liveEnvMapTexture;
    }
  }
  liveMapSidesPerFrame = info->GetInt("envmap.live_track.sides_per_frame", 3);
  liveMapFramesPerUpdate = info->GetInt("envmap.live_track.frames_per_update", 1);
  if (info->GetBool("envmap.live_track.render_once", false)) {
    liveMapFlags |= 1;
    // A cube has six sides. With the default of 3 per frame a single rendering would stop half way
    // and leave three sides undrawn, so the number is raised to 6.
    if (liveMapSidesPerFrame < 6) {
      qwarn("envmap.live_track.render_once=1 but sides_per_frame<6, so update won't be complete; "
            "correcting sides_per_frame to 6");
      liveMapSidesPerFrame = 6;
    }
  }
}

void RManager::ReadShadowSettings() {
  // On when the key is missing. When it is 0 the function leaves before the stencil query, so
  // stencilBits is not set here.
  if (!info->GetInt("shadow.project_shadows", 1)) return;
  glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
  // Projected shadows give way to both other kinds. Stencil shadows are tested first, so with both
  // others on only their warnings appear; the flag goes up only when neither is on.
  if (info->GetInt("renderer.stencil_shadows", 0)) {
    qwarn("velkor.ini:shadow.project_shadows=1 is incompatible with rendered.stencil_shadows=1");
    qwarn("Stencil shadow take preference, project_shadows is turned OFF");
  } else if (info->GetInt("renderer.shadowmapping.enable", 0)) {
    qwarn("velkor.ini:renderer.shadowmapping.enable is not 0 but shadow.project_shadows=1");
    qwarn("That would give double shadows; ignoring shadow.project_shadows (set it to 0)");
  } else {
    RCTX->flags |= RMF_PROJECTED_SHADOWS;
  }
}

void RManager::ReadDebugSwitches() {
  RReadSwitches(info, RSWITCH_DEBUG);
  liveMapShown = info->GetInt("gfx.show_live_envmap", -1);
  RCTX->car.damperCorrectMethod = info->GetInt("dbg_car.damper_correct_method", 2);
  // The switches have to be read by now, or this would warn about a value the settings never gave.
  if (!(RCTX->debugSwitches2 & RDBG2_MOVE_CG))
    qwarn("dbg_car.move_cg=0; this is buggy when cg.xyz!=0, but left in here for optional "
          "compatibility with older cars");
}

void RManager::ReadTimingAndCarValues() {
  RReadSwitches(info, RSWITCH_TIMING);
  slowMotion = info->GetInt("timing.slomo", 0);
  time->SetSpan(info->GetInt("timing.integration_time", 0));
  float scale = info->GetFloat("timing.realtime_scale", 1.0f);
  time->SetRealTimeScale(scale);
  // Only a scale above 1 is reported: at 2.0 two seconds have to be simulated in each real one,
  // while a scale below 1 asks for less work.
  if (scale > 1) qdbg("Realtime is scaled (%.1f); hope your CPU is up to it.", double(scale));
  RReadSwitches(info, RSWITCH_CAR);
  RCarValues &car = RCTX->car;
  car.maxForce = info->GetFloat("dbg_car.max_force", 0);
  car.maxTorque = info->GetFloat("dbg_car.max_torque", 0);
  // The setting is in degrees, the stored value in radians: the default 25 divided by 57.29578
  // gives about 0.436.
  car.maxCamber = info->GetFloat("dbg_car.max_camber", 25) / 57.29578f;
  car.maxTirePenetration = info->GetFloat("dbg_car.max_tire_penetration", 0.1f);
  car.frictionCircleMethod = info->GetInt("dbg_car.friction_circle_method", 0);
}

void RManager::CreatePhysicsWorld() {
  qmsg("Physics engine: NEWTON v%d.%d\n", 2, 34);
  newtonWorld = new PNewtonWorld(info->GetInt("physics.newton.architecture", 2));
  RCTX->newtonWorld = newtonWorld;
  // The readers know these five values by their index alone, so the order below must not change:
  // cfm, erp, mu, restitution, then the restitution used for network contacts.
  float *contact = RCTX->car.contact;
  contact[0] = info->GetFloat("collision.cfm", 0.01f);
  contact[1] = info->GetFloat("collision.erp", 0.9f);
  contact[2] = info->GetFloat("collision.mu", 0.1f);
  contact[3] = info->GetFloat("collision.restitution", 0.1f);
  contact[4] = info->GetFloat("collision.restitution_network", 1.0f);
}

void RManager::ApplyTextureFilters() {
  DGlobal *g = kzmGetDGlobal();
  g->maxAnisotropy = info->GetFloat("filter.max_anisotropy", 1.0f);
  g->magFilter = GL_LINEAR;
  bool trilinear = info->GetInt("filter.trilinear", 0) != 0;
  // In the OpenGL names the first word is the filter within a level, the last the one between
  // levels. So filter.mipmap=1 with trilinear gives GL_NEAREST_MIPMAP_LINEAR. A number outside 0
  // to 2 leaves minFilter as it was.
  switch (info->GetInt("filter.mipmap", 0)) {
    case 0:
      g->minFilter = trilinear ? GL_LINEAR : GL_NEAREST;
      break;
    case 1:
      g->minFilter = trilinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
      break;
    case 2:
      g->minFilter = trilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
      break;
    default:
      break;
  }
  // Sharing is on by default. The model manager may be absent, in which case there is nothing to
  // switch off.
  if (!info->GetBool("dev.cache_geodes", true) && g->modelManager)
    g->modelManager->DisableSharing();
}

void RManager::ReadMirrorSettings() {
  if (info->GetInt("mirrors.simple.enable", 0)) {
    // Sets the texture mirror's flag too, but CreateTextureMirror still looks at
    // mirrors.texture.enable and makes no texture when that is 0, which is why the warning asks
    // for both.
    RCTX->flags |= RMF_SIMPLE_MIRROR | RMF_TEXTURE_MIRROR;
    if (info->GetInt("mirrors.texture.enable", 0) == 0)
      qwarn("mirrors.simple.enable=1 -> you MUST enable mirrors.texture.enable (set to 1)");
  }
  // The array holds x, y, width and height, yet the width is read first because the default x
  // depends on it: 400 - 100 / 2 = 350, which centres the mirror on x = 400.
  simpleMirror[2] = info->GetFloat("mirrors.simple.wid", 100);
  simpleMirror[3] = info->GetFloat("mirrors.simple.hgt", 50);
  simpleMirror[0] = info->GetFloat("mirrors.simple.x", 400 - simpleMirror[2] / 2);
  simpleMirror[1] = info->GetFloat("mirrors.simple.y", 20);
  mirrorFov = info->GetFloat("mirrors.texture.fov", 60);
  mirrorUpdateRate = info->GetFloat("mirrors.texture.update_rate", 1);
  mirrorVisibility = info->GetFloat("mirrors.texture.visibility", 100);
  mirrorExtinction = info->GetFloat("mirrors.texture.extinction_factor", 1);
  mirrorLODFactor = info->GetFloat("mirrors.texture.lod_factor", 1);
  info->GetFloats("mirrors.texture.offset", 3, mirrorOffset);
  mirrorAngle = info->GetFloat("mirrors.texture.angle", 0);
  mirrorTexStart = info->GetFloat("mirrors.texture.tc_x_start", 0);
  mirrorTexEnd = info->GetFloat("mirrors.texture.tc_x_end", 1);
}

void RManager::CreateSceneNodes() {
  skidmarkNode = new WorldSkidmarkNode(worldScene, "skidmark");
  // Each node is given its settings before it joins the scene, so it is not in there half set up.
  skidmarkNode->LoadSettings(info, "fx", shaderPath.GetCString());
  worldScene->AddNode(skidmarkNode, nullptr);
  RCTX->skidmarks = skidmarkNode;
  world = new DWorld();
  world->SetName("RManager:world");
  rainNode = new WorldRainNode(worldScene, "rain");
  rainNode->LoadSettings(info, "renderer.rain", shaderPath.GetCString());
  rainTextureRef = kzmAttachTexture("data/images/rain01.tga");
  // May give null when the picture could not be had; the message below allows for that and prints
  // id 0.
  DTexture *rainTexture = kzmGetTexture(rainTextureRef);
  rainNode->AddTexture(rainTexture);
  worldScene->AddNode(rainNode, nullptr);
  qmsg("Rain texture: ref %d, OpenGL id %d\n", rainTextureRef,
       rainTexture ? int(rainTexture->GetTextureID()) : 0);
  // The rain's screen factors do not follow a multiview machine's role: every
  // machine draws the rain as if it were the only screen.
  foregroundNode = new WorldForegroundNode(worldScene, "fgr");
  if (info->GetBool("dev.fast_fade", false)) foregroundNode->GetFader().SetGains(1, 0, 0);
  foregroundNode->SetAlphaScale(info->GetFloat("fx.fade_alpha_scale", 1.0f));
  worldScene->AddNode(foregroundNode, nullptr);
  // Added now but hidden, so the foreground does not cover the picture until something shows it.
  foregroundNode->Hide();
  RCTX->rules.fxVisibility = info->GetFloat("fx.visibility", 0);
}

void RManager::CreateCameras() {
  camera = new DCamera();
  camera->vwid = windowWidth;
  camera->vhgt = windowHeight;
  // Set by CreateSceneNodes just before; with the two steps swapped the camera would get the value
  // from before the settings were read.
  camera->farZ = RCTX->rules.fxVisibility;
  camera->nearZ = 0.1f;
  camera->aspect = renderAspect;
  // Only made here: unlike the first camera it gets no size, planes or aspect in this step.
  secondCamera = new DCamera();
}

void RManager::CreateEnvMapTexture() {
  if (RCTX->flags & RMF_NO_ENVMAP) return;
  qstring name;
  info->GetString("envmap.default_texture", name, "");
  const char *path = vkFindDataFile(name.GetCString(), "data/images");
  // An empty name is tested for as well as the file, since the path found for it would not name a
  // picture.
  if (name.IsNotEmpty() && QFileExists(path)) {
    auto *texture = new DBitMapTexture();
    if (texture->LoadFromFile(path)) {
      // The pointer is kept only after the load succeeded; otherwise the texture is deleted. So a
      // null envMapTexture covers an empty name, a missing file and an unreadable one, and the
      // single warning below serves all three.
      envMapTexture = texture;
      kzmGetDGlobal()->SetDefaultEnvMap(texture);
    } else {
      delete texture;
    }
  }
  if (!envMapTexture)
    qwarn("RMGR: Env mapping is enabled, but no valid image (%s) was given", name.GetCString());
  // The renderer's two cube maps ("data/images/track", "data/images/sun")
  // and its normalisation map are not loaded: nothing draws with them yet.
}

void RManager::CreateTextureMirror() {
  if (!info->GetInt("mirrors.texture.enable", 0)) return;
  RCTX->flags |= RMF_TEXTURE_MIRROR;
  mirrorSize[0] = info->GetInt("mirrors.texture.wid", 128);
  mirrorSize[1] = info->GetInt("mirrors.texture.hgt", 128);
  auto *renderer = static_cast<WorldRenderer *>(worldScene->GetRenderer());
  // Two ways to the same result: a frame buffer of its own, which ends the function on success, or
  // else a plain texture made from a bitmap. Either way the renderer gets one mirror texture.
  if (info->GetBool("mirrors.texture.fbo", false)) {
    mirrorFBO = new DFBOTexture(mirrorSize[0], mirrorSize[1],
                                info->GetInt("mirrors.texture.fbo_samples", 0));
    mirrorFBO->SetInternalFormat(GL_RGBA8);
    if (mirrorFBO->Create()) {
      mirrorFBOTexture = new DTexture();
      mirrorFBOTexture->Attach();
      mirrorFBOTexture->SetTextureID(mirrorFBO->GetColorTexture(0));
      renderer->SetMirrorTexture(mirrorFBOTexture);
      return;
    }
    qwarn("mirrors.texture.fbo=1 but mirror FBO could not be created; using normal framebuffer "
          "(slower)");
    delete mirrorFBO;
    // Cleared after the delete, so that later code sees that there is no frame buffer and does not
    // use the freed one.
    mirrorFBO = nullptr;
  }
  // A zero side would give an empty bitmap, so it becomes 128: 0 by 256 is made as 128 by 256. The
  // mirrorSize fields keep the numbers as read.
  int w = mirrorSize[0] ? mirrorSize[0] : 128, h = mirrorSize[1] ? mirrorSize[1] : 128;
  QBitMap bitmap(32, w, h);
  mirrorBitmapTexture = new DBitMapTexture();
  mirrorBitmapTexture->SetInternalFormat(GL_RGB);
  mirrorBitmapTexture->DisableCompression();
  mirrorBitmapTexture->EnableMipmap(false);
  // Without mipmaps the filter has to be a plain one: OpenGL treats a texture that lacks its
  // levels as incomplete under a mipmap filter, and ApplyTextureFilters may have made such a
  // filter the default.
  mirrorBitmapTexture->SetMinFilter(GL_LINEAR);
  mirrorBitmapTexture->FromBitMap(&bitmap);
  renderer->SetMirrorTexture(mirrorBitmapTexture);
}

void RManager::ReadResetAssists() {
  int32_t *assist = RCTX->rules.resetAssist;
  assist[0] = info->GetInt("assist.time_allowed_offroad", 0);
  assist[1] = info->GetInt("assist.time_allowed_nowheel", 0);
  // Only exactly 1 is raised. 0 has to stay 0, because the slave check below treats it as not set,
  // and 2 or more is already enough.
  if (assist[1] == 1) {
    qwarn("assist.time_allowed_nowheel=1, but need at least 2. Bumped to 2.");
    assist[1] = 2;
  }
  assist[2] = info->GetInt("assist.time_allowed_novelocity", 0);
  RCTX->rules.resetDistance = info->GetInt("assist.distance_allowed_reset", 0);
  // Everything past this point is for slaves, whose three times are forced to 0. The reset
  // distance read above is left as it is.
  if (!IsMultiviewSlave()) return;
  // In the order of the assist array, so that each warning names the setting its value came from.
  const char *names[3] = {"offroad", "nowheel", "novelocity"};
  for (int i = 0; i < 3; i++) {
    if (assist[i] == 0) continue;
    qwarn("assist.time_allowed_%s is not 0 but we're multiview; setting to 0", names[i]);
    assist[i] = 0;
  }
}
