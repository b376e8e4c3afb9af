// Construction, the settings trees, the option reloads and the language texts.
#include "engine/manager/rmanager.h"
#include "engine/manager/rsmalllogs.h"
#include "engine/manager/rmanagerhookset.h"

#include "engine/core/vkfiles.h"
#include "engine/manager/rmanagerswitches.h"
#include "engine/network/rnetwork.h"
#include "engine/track/rtrack.h"
#include "vaska/params/psystem.h"
#include "vendax/app/qapp.h"
#include "vendax/core/language.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

RManager *RMGR = nullptr;

RManager::RManager(int kind) : applicationKind(kind) {
  // A second manager returns with registered_ still false, so its destructor leaves RMGR and the
  // context to the first one.
  if (RMGR) {
    qerr("RManager created more than once");
    return;
  }
  RMGR = this;
  registered_ = true;
  // The reset comes before anything is stored in the context, or it would wipe what the lines
  // below put there.
  RCTX->Reset();
  RCTX->applicationKind = kind;
  RCTX->flags = RMF_STARTED;
  quickLog = new RQuickLog();
  shaderPath = "gpuShaderPath/not/set/yet";
  // This must come before ReadConstructionSettings, which uses info without a test.
  OpenInis();
  shaderPath = "data/renderer/shaders";
  fullscreenShaderPath = "data/renderer/fullscreen_shaders_hdr";
  ReadConstructionSettings();
  pixelAspect = 1;
  mirrorFov = 48;
  mirrorExtinction = 1;
  mirrorLODFactor = 1;
  mirrorTexEnd = 1;
  mirrorUpdateRate = mirrorVisibility = mirrorAngle = mirrorTexStart = 0;
  parameterRoot = new PSystem("root", nullptr);
  // Lower parts hang their parameter nodes here; RLevels, for one, puts its levels under this
  // root.
  RCTX->parameterRoot = parameterRoot;
}

RManager::~RManager() {
  if (!registered_) return; // a refused second manager owns nothing
  // Destroy runs while RMGR and the context are still in place, so teardown code can reach both;
  // they are cleared after it.
  Destroy();
  RCTX->Reset();
  RMGR = nullptr;
}

// Reads the values wanted as soon as the manager exists. Those for the lower parts go into the car
// and rule values of RCTX, the manager's own into its members; missing keys take the defaults
// given here.
void RManager::ReadConstructionSettings() {
  RCarValues &car = RCTX->car;
  RRuleValues &rules = RCTX->rules;
  car.lowSpeed = info->GetFloat("car.low_speed", 0);
  car.dampSrReversal = info->GetFloat("car.damp_sr_reversal", 0);
  windowWidth = info->GetInt("resolution.width", 0);
  windowHeight = info->GetInt("resolution.height", 0);
  // A missing or negative size becomes 1, which also keeps the aspect division below from dividing
  // by zero.
  if (windowWidth < 1) windowWidth = 1;
  if (windowHeight < 1) windowHeight = 1;
  int monitors = info->GetInt("resolution.monitors", 1);
  if (monitors < 1) {
    qerr("resolution.monitors must be >0. Using 1");
    monitors = 1;
  }
  RCTX->monitors = monitors;
  renderAspect = info->GetFloat("resolution.render_aspect", 0);
  // An aspect of 0, or none, means the shape of a single monitor's share of the window: 5760 by
  // 1080 over 3 monitors gives 1920 / 1080, about 1.78.
  if (renderAspect == 0) renderAspect = float(windowWidth) / float(monitors) / float(windowHeight);
  gamma = info->GetFloat("resolution.gamma", 1);
  maxFrameTime = info->GetInt("limits.max_sim_time_per_frame", 0);
  // The default stays 0 for the files that rely on it, but with 0 the frame
  // never steps; the shipped velkor.ini sets it.
  if (!info->PathExists("limits.max_sim_time_per_frame"))
    qwarn("RManager: limits.max_sim_time_per_frame is missing; without it a frame runs no step");
  rules.multiplayerTimePerUpdate = info->GetInt("multiplayer.time_per_update", 1000);
  RReadSwitches(info, RSWITCH_CONSTRUCTION);
  minimap = QRect(info->GetInt("minimap.x", 0), info->GetInt("minimap.y", 0),
                  info->GetInt("minimap.wid", 0), info->GetInt("minimap.hgt", 0));
  // The width wins: 200 by 150 becomes 200 by 200. This happens before the copy into the rules, so
  // both hold the square.
  if (minimap.height != minimap.width) {
    qwarn("Minimap width & height should be the same. Forcing anyway.");
    minimap.height = minimap.width;
  }
  rules.minimap[0] = minimap.x, rules.minimap[1] = minimap.y;
  rules.minimap[2] = minimap.width, rules.minimap[3] = minimap.height;
  rules.resolutionHeight = windowHeight;
  rules.minTrackLength = int(info->GetFloat("dev.min_track_length", 500));
  rules.audioRolloff = info->GetFloat("audio.rolloff_factor", 0);
  float threshold = info->GetFloat("ini.ff_damping_threshold", 0);
  // The context holds the square of the setting, so 3 is stored as 9; whatever is compared with it
  // has to be squared too.
  car.ffDampingThreshold = threshold * threshold;
  car.roadNoiseFactor = info->GetFloat("dbg_controls.road_noise_factor", 0.1f);
  rules.aiLineAdjust = info->GetFloat("ai.line_adjust", 2);
  rules.aiLineAdjustDistance = info->GetFloat("ai.line_adjust_distance", 20);
  // An explicit 0 is stored as -5000, while a missing key gives 20.
  if (rules.aiLineAdjustDistance == 0) rules.aiLineAdjustDistance = -5000;
  rules.paceCar[0] = info->GetFloat("pacecar.min_distance", 10);
  rules.paceCar[1] = info->GetFloat("pacecar.min_distance_time", 5);
  rules.paceCar[2] = info->GetFloat("pacecar.max_distance", 100);
  rules.paceCar[4] = info->GetFloat("pacecar.disappear_distance", -100);
  rules.pitstopAutohideDistance = info->GetInt("rules.pitstop_autohide_distance", 100);
  // When this is off or missing, the four values stay as the context had them.
  if (info->GetInt("controls.pov_follow.enable", 0)) {
    rules.povFollow[0] = info->GetFloat("controls.pov_follow.min.speed", 0);
    rules.povFollow[1] = info->GetFloat("controls.pov_follow.min.angle", 0);
    rules.povFollow[2] = info->GetFloat("controls.pov_follow.max.speed", 0);
    rules.povFollow[3] = info->GetFloat("controls.pov_follow.max.angle", 0);
  }
  rules.centerSqueeze = info->GetFloat("controls.center_squeeze", 1);
  rules.centerMinFactor = info->GetFloat("controls.center_minfactor", 1);
  rules.centerVelocityThreshold = info->GetFloat("controls.center_velocity_threshold", 0);
  rules.maxStartThrottle = info->GetFloat("controls.max_start_throttle", 1);
  nextStabilityTrace = info->GetInt("stability.trace_interval", 0);
}

void RManager::OpenInis() {
  // Opening again would lose the three open objects without deleting them, so a reload has to call
  // CloseInis first.
  if (info) {
    qerr("RManager:OpenInis(); info is already open; call CloseInis() first");
    return;
  }
  info = vkOpenInfoFile();
  particleSettings = new QInfo("data/renderer/particles.ini");
  serverSettings = new QInfo("server.ini");
  // The context and the application borrow this same object; the manager owns it, and CloseInis
  // takes both pointers back.
  RCTX->info = info;
  // Every settings lookup of the program reads velkor.ini.
  if (app) app->SetSettings(info);
}

void RManager::CloseInis() {
  // The application may have been given other settings since, and those are left alone. Its
  // pointer is withdrawn before the delete, so it doesn't point at a deleted object.
  if (app && app->GetSettings() == info) app->SetSettings(nullptr);
  delete info;
  info = nullptr;
  RCTX->info = nullptr;
  delete particleSettings;
  particleSettings = nullptr;
  delete serverSettings;
  serverSettings = nullptr;
}

// Reads the network's settings again, if there is a network, and then the option group of switches
// from the settings already in memory; the file isn't reopened here.
void RManager::LoadOptions() {
  if (network) network->LoadSettings();
  RReadSwitches(info, RSWITCH_OPTIONS);
}

// Hands just the assist group to the reader that LoadOptions uses, so assists can be reloaded by
// themselves.
void RManager::LoadAssists() { RReadSwitches(info, RSWITCH_ASSISTS); }

void RManager::LoadLanguage(const char *name) {
  qstring path = "data/locale/texts_";
  path += name;
  path += ".txt";
  // A missing file keeps the texts already loaded. On the first call there are none to keep, so
  // the table is made even then and texts is not null afterwards. The name "english" gives
  // data/locale/texts_english.txt.
  if (texts && !QFileExists(path.GetCString())) {
    qwarn("RManager:LoadLanguage(%s) failed to open %s", name, path.GetCString());
    return;
  }
  // The old table goes before the new one is made, so a pointer to it kept elsewhere is no longer
  // valid after a change of language.
  delete texts;
  texts = new QLanguage(path.GetCString(), 3);
}
