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
#include "engine/car/rphysmatmgr.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/track/replay/rreplay.h"
#include "fuzz/engine_fuzz.h"
#include "vendax/core/qinfo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using fuzz::engine;
using fuzz::engineHost;

// Who reads a file again once it is replaced.
enum Reader {
  TRACK,
  CAR,
  SETUP,
  MATERIALS,
  CONTROLS,
  REPLAY,
  DRIVER,
  GLOBAL_VIEWS,
  PARTICLES,
  STATE
};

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

std::string originals[FILE_COUNT];
bool existed[FILE_COUNT];
bool trackChanged = false;

std::string Read(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Write(const File &f, const uint8_t *data, size_t size) {
  const std::filesystem::path path = engineHost->Path(f.path);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

void Restore(size_t i) {
  if (existed[i]) {
    Write(FILES[i], reinterpret_cast<const uint8_t *>(originals[i].data()), originals[i].size());
  } else {
    std::error_code ec;
    std::filesystem::remove(engineHost->Path(FILES[i].path), ec);
  }
}

void Prepare(RTestHost &h) {
  // The oval names a rain curve of its own, so that one is read too.
  {
    QInfo special(h.Path("data/tracks/oval/special.ini").c_str());
    special.SetString("env.rain_curve", "rain.crv");
    if (!special.Write()) abort();
  }
  // A rain curve, a setup, a controls file and a driver of the sample's, to
  // start from (the inputs replace them).
  h.WriteFile("data/tracks/oval/rain.crv", Read(h.Path("data/renderer/tod/night.crv")));
  h.WriteFile("data/cars/coupe/setup/fuzz/setup.ini", "");
  h.WriteFile("data/controls/fuzz.ini", Read(h.Path("data/controls/default.ini")));
  h.WriteFile("data/drivers/fuzz/driver.ini", "misc\n{\n  name=Fuzz\n}\n");
  for (size_t i = 0; i < FILE_COUNT; i++) {
    existed[i] = std::filesystem::exists(h.Path(FILES[i].path));
    if (existed[i]) originals[i] = Read(h.Path(FILES[i].path));
  }
}

// The engine-wide settings that a file of theirs replaced read again
// (controls: the file to take).
void ReadAgain(Reader reader, const char *controls) {
  switch (reader) {
    case MATERIALS:
      engine->materialManager->LoadMaterials(engine->GetTrack() ? engine->GetTrack()->GetTrackDir()
                                                                : nullptr);
      engine->ResetCarSurfaces();
      break;
    case CONTROLS:
      engine->ReloadControls(controls);
      break;
    case GLOBAL_VIEWS:
      engine->scene->LoadGlobalViews();
      break;
    case PARTICLES:
      delete engine->particleSettings;
      engine->particleSettings = new QInfo("data/renderer/particles.ini");
      break;
    default:
      break;
  }
}

// Every frame of the loaded replay onto its cars, as playback puts them in
// the step.
void PlayReplay() {
  RReplay *replay = engine->replay;
  RStepLock lock;
  int played = 0;
  for (const uint8_t *f = replay->GetFirstFrame(); f && played < 2000;
       f = replay->NextFrame(f), played++)
    replay->PlayFrame(
        int(uint32_t(f[2]) | uint32_t(f[3]) << 8 | uint32_t(f[4]) << 16 | uint32_t(f[5]) << 24));
}

// What the file's reader makes of it, with an AI coupe driving after.
void Reach(const File &f) {
  switch (f.reader) {
    case TRACK:
      trackChanged = true;
      engine->LoadTrack("oval", nullptr);
      fuzz::AddCoupe();
      break;
    case SETUP:
      fuzz::AddCoupe("fuzz");
      break;
    case REPLAY:
      if (engine->replay->Load(engineHost->Path(f.path).c_str())) PlayReplay();
      engine->Pause(false);
      break;
    case DRIVER: {
      RDriverProfile profile("fuzz");
      profile.Load();
      fuzz::AddCoupe();
      break;
    }
    case STATE:
      engine->SaveState(engineHost->Path("kept.sav").c_str()); // the clock's part, for the reset
      engine->LoadState(engineHost->Path(f.path).c_str());
      fuzz::AddCoupe();
      break;
    default:
      ReadAgain(f.reader, "fuzz.ini");
      fuzz::AddCoupe();
      break;
  }
  engineHost->RunFor(100);
}

// The sample as it was before the input, for the next one (the file is
// back).
void Reset(const File &f) {
  fuzz::RemoveCars();
  engine->replay->Reset();
  ReadAgain(f.reader, "default.ini");
  if (f.reader == STATE) engine->LoadState(engineHost->Path("kept.sav").c_str());
  fuzz::ResetTrack(trackChanged);
  trackChanged = false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!fuzz::engine) fuzz::StartEngine(Prepare);
  if (size == 0) return 0;
  const size_t i = data[0] % FILE_COUNT;
  const File &f = FILES[i];
  Write(f, data + 1, size - 1);
  Reach(f);
  Restore(i);
  Reset(f);
  return 0;
}
