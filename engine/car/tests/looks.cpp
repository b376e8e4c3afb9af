/*
 * Gives each test a scene whose camera answers and particle spawns go through static members,
 * which the capture-free spawn hook can reach. SetUp resets those statics, builds the particle
 * settings and installs the scene; emitters made later read the settings and log each spawn. The
 * car helpers write folders into the host's data tree before constructing a car from them.
 */
#include "looks.h"

#include "engine/testing/rinfotext.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldparticleemitter.h"

#include <filesystem>

int LooksTest::camMode, LooksTest::cameraFlags;
std::vector<LooksTest::Spawn> LooksTest::spawns;
QInfo *LooksTest::particleSettings;

namespace {

// Every system the car asks for, with a few particles each.
const char *const PARTICLES =
    "backfire.max=10\nsmoke.max=10\nsmoke_exhaust.max=10\nsmoke_heavy.max=10\n"
    "gravel.max=10\ngravel_smoke.max=10\nspray.max=10\ngrass.max=10\n"
    "grass_smoke.max=10\n";

WorldParticleEmitter *AddSystem(const char *type, const char *name) {
  // A type without settings gets no emitter, so callers receive null; "smoke" exists through its
  // smoke.max key.
  if (!LooksTest::particleSettings->PathExists(type)) return nullptr;
  auto *e = new WorldParticleEmitter(RCTX->scene, LooksTest::particleSettings, type,
                                     "data/renderer/shaders");
  (void)name;
  // The velocity pointer may be null, which is recorded as a zero vector.
  e->spawnHook = [](WorldParticleEmitter *emitter, const DVector3 &p, const DVector3 *,
                    const DVector3 *v, int) {
    LooksTest::spawns.push_back(
        {emitter->GetName(), p, v ? *v : DVector3(), emitter->lifeScale, emitter->floor});
  };
  return e;
}

} // namespace

void LooksTest::SetUp() {
  CarTest::SetUp();
  camMode = 0;
  // -1 sets every flag bit.
  cameraFlags = -1;
  spawns.clear();
  particleSettings = Ini("particles.ini", PARTICLES);
  UseScene(&looksScene_.emplace());
}

int LooksTest::LooksScene::CamMode() { return camMode; }

int LooksTest::LooksScene::CarCameraFlags() { return cameraFlags; }

WorldParticleEmitter *LooksTest::LooksScene::AddParticleSystem(const char *type, const char *name) {
  return AddSystem(type, name);
}

void LooksTest::LooksScene::RemoveParticleSystem(WorldParticleEmitter *system) { delete system; }

void LooksTest::TearDown() {
  // The base tears down first, while the settings that the emitters were built from still exist;
  // inis_ owns them.
  CarTest::TearDown();
  inis_.clear();
}

std::string LooksTest::Settings() {
  return "audio.enable=1\nfx.skid_mark_enable=1\nfx.skid_mark_buffer=100\nfx.skid_mark_save=0\n" +
         MoreSettings();
}

void LooksTest::CopyCoupe(const char *name, std::initializer_list<const char *> files) {
  const std::string folder = host_->Path(std::string("data/cars/") + name);
  std::filesystem::create_directories(folder);
  for (const char *f : files)
    std::filesystem::copy_file(host_->Path(std::string("data/cars/coupe/") + f), folder + "/" + f,
                               std::filesystem::copy_options::overwrite_existing);
}

RCar *LooksTest::BareCar(const char *name) {
  host_->WriteFile(std::string("data/cars/") + name + "/notes.txt", "");
  return AddCar(0, name);
}

QInfo *LooksTest::Ini(const std::string &file, const std::string &dottedLines) {
  host_->WriteFile(file, RInfoText(dottedLines));
  // Held by unique_ptr, so pointers handed out earlier stay valid when the vector grows.
  inis_.push_back(std::make_unique<QInfo>(host_->Path(file).c_str()));
  return inis_.back().get();
}

RCar *LooksTest::LoadCar(const char *name, const std::string &ini) {
  // The car block is already closed here, so the ini text adds further top-level blocks.
  host_->WriteFile(std::string("data/cars/") + name + "/car.ini",
                   std::string("car\n{\n  id=") + name + "\n  version=100\n}\n" + ini);
  RCar *car = new RCar(name, 0);
  cars.push_back(car);
  // A failed load is reported but doesn't stop the test, and the car is still returned.
  EXPECT_TRUE(car->Load());
  return car;
}
