// The files a user downloads or keeps beside the engine, on any bytes, as
// the engine reaches them: the first byte picks the file (a track's or a
// car's, a replay naming the sample coupe, a controls file, the materials,
// a driver profile, the global views, the particles, the state file), the
// rest replaces it in the sample data. Then what reads it loads again (the
// oval, a coupe, the materials, ...), an AI coupe drives a few steps on the
// oval, and the file goes back to what it was.
//
// The engine starts once a process on the headless host; an input that
// leaves the track, the cars, the materials, the controls or the views
// changed has them made again from the sample before the next one.
#include "engine/car/rcar.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rreplay.h"
#include "engine/track/rtrack.h"
#include "fuzz/fuzz_support.h"
#include "platform/window/pdisplayleaks.h"
#include "vendax/core/qinfo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }
// The GL driver's threads leave a dynamic-TLS record the leak check at exit
// would read after it is gone.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

// Who reads a file again once it is replaced.
enum Reader { TRACK, CAR, SETUP, MATERIALS, CONTROLS, REPLAY, DRIVER, GLOBAL_VIEWS, PARTICLES, STATE };

struct File {
  const char *path; // from the data root
  Reader reader;
};

const File FILES[] = {
    {"data/tracks/oval/track.ini", TRACK},
    {"data/tracks/oval/spline.ini", TRACK},
    {"data/tracks/oval/pacenotes.ini", TRACK},
    {"data/tracks/oval/geometry.ini", TRACK},
    {"data/tracks/oval/special.ini", TRACK},
    {"data/tracks/oval/track.shd", TRACK},
    {"data/tracks/oval/ground.dof", TRACK},
    {"data/tracks/oval/ai/coupe.ini", TRACK},
    {"data/tracks/oval/rain.crv", TRACK},
    {"data/tracks/oval/tod/sun_intensity.crv", TRACK},
    {"data/tracks/oval/tod/night.crv", TRACK},
    {"data/tracks/oval/materials.ini", TRACK},
    {"data/tracks/oval/track.ar", TRACK},
    {"data/cars/coupe/car.ini", CAR},
    {"data/cars/coupe/views.ini", CAR},
    {"data/cars/coupe/torque.crv", CAR},
    {"data/cars/coupe/dash.crv", CAR},
    {"data/cars/coupe/body.dof", CAR},
    {"data/cars/coupe/wheel.dof", CAR},
    {"data/cars/coupe/data.ar", CAR},
    {"data/cars/coupe/setup/fuzz/setup.ini", SETUP},
    {"data/physics/materials.ini", MATERIALS},
    {"data/controls/fuzz.ini", CONTROLS},
    {"fuzz.rpl", REPLAY},
    {"data/drivers/fuzz/driver.ini", DRIVER},
    {"data/gui/globalviews.ini", GLOBAL_VIEWS},
    {"data/renderer/particles.ini", PARTICLES},
    {"velkor.sav", STATE},
};
constexpr size_t FILE_COUNT = sizeof FILES / sizeof FILES[0];

RTestHost *host = nullptr;
RManager *manager = nullptr;
std::string originals[FILE_COUNT];
bool existed[FILE_COUNT];
bool trackChanged = false;

std::string Read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const File &f, const uint8_t *data, size_t size) {
  const std::filesystem::path path = host->Path(f.path);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

void Restore(size_t i) {
  if (existed[i]) {
    Write(FILES[i], reinterpret_cast<const uint8_t *>(originals[i].data()), originals[i].size());
  } else {
    std::error_code ec;
    std::filesystem::remove(host->Path(FILES[i].path), ec);
  }
}

void RemoveCars() {
  while (manager->scene->GetCarCount() > 0) manager->scene->RemoveCar(manager->scene->GetCar(0));
}

// A coupe (with the named setup) in the scene on the first grid place, the
// AI driving; null when it did not load or the scene refused it.
RCar *AddCoupe(const char *setup = nullptr) {
  RCar *car = new RCar("coupe", 0);
  if (setup) car->setupName = setup;
  if (!car->Load()) {
    delete car;
    return nullptr;
  }
  if (!manager->scene->AddCar(car)) return nullptr; // the scene deleted it
  car->WarpToGridOrPit(0, 0);
  car->EnableAI();
  // Under way at once: a few steps then cross the road and its surfaces.
  DVector3 ahead;
  car->ConvertBodyToWorldDir(DVector3(0, 0, 20), ahead);
  car->SetVelocity(ahead);
  manager->Pause(false); // a track's load stops the clock
  return car;
}

void Start() {
  fuzz::Silence();
  host = new RTestHost;
  if (!host->OpenWindow()) abort();
  host->WriteSettings("limits.max_sim_time_per_frame=200\n");
  // The oval names a rain curve of its own, so that one is read too.
  {
    QInfo special(host->Path("data/tracks/oval/special.ini").c_str());
    special.SetString("env.rain_curve", "rain.crv");
    if (!special.Write()) abort();
  }
  // A rain curve, a setup, a controls file and a driver of the sample's, to
  // start from (the inputs replace them).
  const std::string curve = Read(host->Path("data/renderer/tod/night.crv"));
  host->WriteFile("data/tracks/oval/rain.crv", curve);
  host->WriteFile("data/cars/coupe/setup/fuzz/setup.ini", "");
  host->WriteFile("data/controls/fuzz.ini", Read(host->Path("data/controls/default.ini")));
  host->WriteFile("data/drivers/fuzz/driver.ini", "misc\n{\n  name=Fuzz\n}\n");
  for (size_t i = 0; i < FILE_COUNT; i++) {
    existed[i] = std::filesystem::exists(host->Path(FILES[i].path));
    if (existed[i]) originals[i] = Read(host->Path(FILES[i].path));
  }
  if (!host->Start()) abort();
  manager = host->GetManager();
  if (!manager->LoadTrack("oval", nullptr)) abort();
  atexit([] {
    delete host;
    host = nullptr;
  });
}

// What the file's reader makes of it, with an AI coupe driving after.
void Reach(const File &f) {
  switch (f.reader) {
  case TRACK:
    trackChanged = true;
    manager->LoadTrack("oval", nullptr);
    AddCoupe();
    break;
  case CAR:
    AddCoupe();
    break;
  case SETUP:
    AddCoupe("fuzz");
    break;
  case MATERIALS:
    manager->materialManager->LoadMaterials(manager->track ? manager->track->GetTrackDir() : nullptr);
    manager->ResetCarSurfaces();
    AddCoupe();
    break;
  case CONTROLS:
    manager->ReloadControls("fuzz.ini");
    AddCoupe();
    break;
  case REPLAY:
    if (manager->replay->Load(host->Path(f.path).c_str())) {
      // Every frame onto the file's cars, as playback puts them in the step.
      RStepLock lock;
      int played = 0;
      for (const uint8_t *frame = manager->replay->GetFirstFrame(); frame && played < 2000;
           frame = manager->replay->NextFrame(frame), played++)
        manager->replay->PlayFrame(int(uint32_t(frame[2]) | uint32_t(frame[3]) << 8 | uint32_t(frame[4]) << 16 |
                                       uint32_t(frame[5]) << 24));
    }
    manager->Pause(false);
    break;
  case DRIVER: {
    RDriverProfile profile("fuzz");
    profile.Load();
    AddCoupe();
    break;
  }
  case GLOBAL_VIEWS:
    manager->scene->LoadGlobalViews();
    AddCoupe();
    break;
  case PARTICLES:
    delete manager->particleSettings;
    manager->particleSettings = new QInfo("data/renderer/particles.ini");
    AddCoupe();
    break;
  case STATE:
    manager->LoadState(host->Path(f.path).c_str());
    AddCoupe();
    break;
  }
  host->RunFor(100);
}

// The sample as it was before the input, for the next one.
void Reset(const File &f) {
  RemoveCars();
  manager->replay->Reset();
  switch (f.reader) {
  case MATERIALS:
    manager->materialManager->LoadMaterials(manager->track ? manager->track->GetTrackDir() : nullptr);
    manager->ResetCarSurfaces();
    break;
  case CONTROLS:
    manager->ReloadControls("default.ini");
    break;
  case GLOBAL_VIEWS:
    manager->scene->LoadGlobalViews();
    break;
  case PARTICLES:
    delete manager->particleSettings;
    manager->particleSettings = new QInfo("data/renderer/particles.ini");
    break;
  default:
    break;
  }
  if (trackChanged || !manager->track) {
    if (!manager->LoadTrack("oval", nullptr)) abort();
    trackChanged = false;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!host) Start();
  if (size == 0) return 0;
  const size_t i = data[0] % FILE_COUNT;
  const File &f = FILES[i];
  Write(f, data + 1, size - 1);
  Reach(f);
  Restore(i);
  Reset(f);
  return 0;
}
