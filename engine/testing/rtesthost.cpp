#include "engine/testing/rtesthost.h"

#include "engine/testing/rinfotext.h"

#include "engine/core/vkapp.h"
#include "engine/core/vkfiles.h"
#include "engine/core/vkscreen.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/rscene.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/vkexeccommand.h"
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dgpushadermanager.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <SDL.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Read by the physics thread too.
std::atomic<uint32_t> now{1000};
uint32_t ManualTick() { return now.load(); }

// Only the main thread opens documents.
std::vector<std::string> shellOpened;
bool RecordShellOpen(const char *name) {
  shellOpened.push_back(name);
  return true;
}

// The host program's hooks of a race on one machine: never passive, no
// multiview system.
bool NeverPassive() { return false; }
RMultiview *NoMultiview() { return nullptr; }

// Settings whose defaults are fixed ports: tests running side by side would
// take each other's. 0 gives the console socket a port of the system's
// choosing and no query socket, unless a test names its own.
const char *const FIXED_PORT_KEYS[] = {"console.port", "console.port_mt", "multiplayer.port"};

} // namespace

const std::vector<std::string> &RTestHost::GetShellOpened() { return shellOpened; }

const char *RTestHost::GetSourceDir() { return VELKOR_SOURCE_DIR; }

std::string RTestHost::ArtifactPath(const char *name) {
  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = (error ? fs::path(".") : exe.parent_path()) / "artifacts";
  fs::create_directories(folder, error);
  return (folder / name).string();
}

RTestHost::RTestHost() : RTestHost(Options()) {}

RTestHost::RTestHost(const Options &options) : options_(options) {
  setenv("VELKOR_HEADLESS", "1", 1);
  setenv("ALSOFT_DRIVERS", "null", 0); // no sound device is needed
  unsetenv("VELKOR");                  // the tree is the only data root
  now = 1000;
  oldTick_ = reinterpret_cast<void *>(QSetTickSource(&ManualTick));
  shellOpened.clear();
  oldShellOpen_ = reinterpret_cast<void *>(QSetShellOpenHook(&RecordShellOpen));
  std::string pattern = (fs::temp_directory_path() / "velkor-host-XXXXXX").string();
  root_ = mkdtemp(pattern.data()) ? pattern : std::string();
  oldDir_ = fs::current_path().string();
  fs::current_path(root_);
  fs::path source(GetSourceDir());
  if (options_.shippedData) fs::copy(source / "data", "data", fs::copy_options::recursive);
  if (options_.shippedSettings) {
    fs::copy_file(source / "velkor.ini", "velkor.ini");
    fs::copy_file(source / "server.ini", "server.ini");
    QInfo settings("velkor.ini");
    for (const char *key : FIXED_PORT_KEYS)
      if (!settings.PathExists(key)) settings.SetInt(key, 0);
  } else {
    WriteSettings("");
    WriteFile("server.ini", "; the race server's settings\n");
  }
}

RTestHost::~RTestHost() {
  DeleteManager();
  if (vkIsPassive == &NeverPassive) vkIsPassive = nullptr;
  if (vkGetMultiview == &NoMultiview) vkGetMultiview = nullptr;
  // The GPU programs and their pipeline belong to this host's GL context: the
  // next host starts with a program manager of its own.
  DGlobal *g = kzmGetDGlobal();
  if (g->gpuShaderManager) {
    delete g->gpuShaderManager;
    g->gpuShaderManager = nullptr;
    kzmShaderInstall();
  }
  QSampleShutdown(); // as a program's exit closes the sound system
  delete app_;
  app_ = nullptr;
  vkResetScreenScale();
  MAIN_FILE = nullptr;
  std::error_code ec;
  fs::current_path(oldDir_, ec);
  fs::remove_all(root_, ec);
  QSetTickSource(reinterpret_cast<QTickFunc>(oldTick_));
  QSetShellOpenHook(reinterpret_cast<QShellOpenHook>(oldShellOpen_));
}

void RTestHost::WriteFile(const std::string &relative, const std::string &bytes) const {
  fs::path p = Path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

void RTestHost::WriteSettings(const std::string &lines) const {
  std::string text = lines;
  if (text.find("dev.random_seed") == std::string::npos)
    text += "dev.random_seed=" + std::to_string(options_.seed) + "\n";
  for (const char *key : FIXED_PORT_KEYS)
    if (text.find(std::string(key) + "=") == std::string::npos) text += std::string(key) + "=0\n";
  // The network must be enabled, as the shipped settings say.
  if (text.find("multiplayer.enable=") == std::string::npos) text += "multiplayer.enable=1\n";
  WriteFile("velkor.ini", RInfoText(text));
}

void RTestHost::SetSettings(const std::string &lines) const {
  QInfo settings("velkor.ini");
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos)
      settings.SetString(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
  }
}

bool RTestHost::OpenWindow() {
  if (app_) return true;
  if (!getenv("DISPLAY") && !getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!PVideoInit()) return false;
  // A test gives every key and pointer event itself. The desktop's own (the
  // pointer found inside the new window, a focus change) come when the
  // display gets round to them, on a busy machine in the middle of a test.
  for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP, SDL_TEXTEDITING, SDL_TEXTINPUT, SDL_MOUSEMOTION,
                        SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_WINDOWEVENT})
    SDL_EventState(type, SDL_IGNORE);
  app_ = new QApp("velkortest", nullptr);
  app_->NoBC();
  QRect r{0, 0, options_.width, options_.height};
  app_->SetWindowRect(&r);
  if (!app_->Create()) {
    delete app_;
    app_ = nullptr;
    return false;
  }
  return true;
}

RManager *RTestHost::Construct(int applicationKind, uint32_t hostFlags) {
  if (manager_) return manager_;
  // As a host program does before the manager starts, unless the test set its own.
  if (options_.programHooks && !vkIsPassive) vkIsPassive = &NeverPassive;
  if (options_.programHooks && !vkGetMultiview) vkGetMultiview = &NoMultiview;
  manager_ = new RManager(applicationKind);
  if (hostFlags & RMF_NO_CONTROLLERS) manager_->SetNoControllers();
  if (hostFlags & RMF_NO_AUDIO) manager_->SetNoAudio();
  return manager_;
}

bool RTestHost::Init() { return manager_ && manager_->Init(); }

bool RTestHost::Start(int applicationKind, uint32_t hostFlags) {
  if (!OpenWindow()) return false;
  Construct(applicationKind, hostFlags);
  return Init();
}

void RTestHost::DeleteManager() {
  delete manager_;
  manager_ = nullptr;
}

void RTestHost::RunFor(int ms, int frameMs) {
  if (frameMs < 1) frameMs = 1;
  for (int done = 0; done < ms;) {
    int step = ms - done < frameMs ? ms - done : frameMs;
    Advance(step);
    done += step;
    if (manager_) manager_->Idle();
  }
}

bool RTestHost::LoadTrack(const char *name) { return RMGR->LoadTrack(name, nullptr); }

RTrack *RTestHost::GetTrack() { return RMGR ? RMGR->GetTrack() : nullptr; }

WorldScene *RTestHost::GetWorldScene() { return RMGR->worldScene; }

const char *RTestHost::GetShaderPath() { return RMGR->shaderPath.GetCString(); }

bool RTestHost::AddCar(RCar *car) { return RMGR->scene->AddCar(car); }

bool RTestHost::RemoveCar(RCar *car) { return RMGR->scene->RemoveCar(car); }

void RTestHost::UpdateScene() { RMGR->scene->Update(); }

bool RTestHost::PhysicsFailed() { return RMGR->physics->GetFlags() & RPhysics::PHYSICS_ERROR; }

void RTestHost::ClearPhysicsError() { RMGR->physics->ClearPhysicsError(); }

RNetPhysics *RTestHost::GetPhysicsBridge() { return RMGR->physicsBridge; }

PAnalyzer *RTestHost::GetAnalyzer() { return RMGR->analyzer; }

RRace *RTestHost::GetRace() { return RMGR->race; }

void RTestHost::StepPhysics() { RMGR->physics->Step(); }

void RTestHost::ExecCommand(const char *line) { vkExecCommand(line); }

const char *RTestHost::GetLastConsoleLine() { return RMGR->console->GetLastLine(); }

void RTestHost::SetLastConsoleLine(const char *line) { RMGR->console->SetLastLine(line); }

void RTestHost::Advance(int ms) { now.fetch_add(uint32_t(ms)); }

uint32_t RTestHost::Now() { return now.load(); }
