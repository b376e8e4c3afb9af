// The particle manager in the headless host's scene: systems from a small
// definition file by type and id, lookups without letter case, reloads,
// removal and its errors, the leftovers its end reports, the listing, and
// the emissions handed on for the multiview slaves.
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rscopedvalue.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/scene/worldscene.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

using mtest::Problems;

// Builds a particle manager of its own in the scene of a started host, from a two-type definition
// file, and checks how systems are created, found, reloaded, reported and removed. The fixture
// owns the definitions and the manager, and each test chooses when to build the manager, so that
// reports made during its construction can be included or left out. Two later tests look beyond
// it: one swaps the scene view to count forwarded particles, and the last goes through the global
// context to the engine's own manager.
const char *const TWO_TYPES =
    "dust\n{\n  max=10\n  particles_per_spawn=2\n  texture=data/images/particles/smoke.tga\n}\n"
    "sparks\n{\n  max=20\n  particles_per_spawn=3\n  texture=data/images/particles/spark.tga\n}\n";

class ParticleManagerTest : public mtest::EngineManagerTest {
protected:
  // The definition file is written after Start(), because the host's own manager reads the shipped
  // one while starting. It must also be in place before the QInfo below is made from it.
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(host_->Start());
    scene_ = host_->GetManager()->worldScene;
    host_->WriteFile("data/renderer/particles.ini", TWO_TYPES);
    definitions_ = new QInfo(RParticleManager::DEFINITIONS);
  }
  // The manager goes first, since it was given the address of definitions_ and hangs in the host's
  // scene; the base, which ends the host, comes last. After a skipped SetUp both pointers are null
  // and the two steps do nothing.
  void TearDown() override {
    manager_.reset();
    delete definitions_;
    EngineManagerTest::TearDown();
  }
  // Passes the address of the pointer, not the pointer itself, so the object behind definitions_
  // may be exchanged in a reload. TearDown deletes whatever the pointer holds by then.
  void Make() { manager_ = std::make_unique<RParticleManager>(scene_, &definitions_); }

  WorldScene *scene_ = nullptr;
  QInfo *definitions_ = nullptr;
  std::unique_ptr<RParticleManager> manager_;
};

TEST_F(ParticleManagerTest, EveryTypeOfTheFileIsASystemFoundByIdInAnyCase) {
  // Made before Make(), so complaints from building the manager count towards the zero expected at
  // the end.
  Problems problems;
  Make();
  EXPECT_EQ(manager_->GetCount(), 2);
  WorldParticleEmitter *dust = manager_->FindSystem("DUST");
  ASSERT_NE(dust, nullptr);
  EXPECT_STREQ(dust->GetName(), "dust");
  EXPECT_EQ(dust->GetParent(), manager_.get()) << "hung under the manager's node";
  EXPECT_EQ(manager_->GetParent(), nullptr) << "the manager at the scene's top";
  // The 3 is particles_per_spawn from the sparks block, so the settings reached the system of the
  // right type.
  EXPECT_EQ(manager_->FindSystem("Sparks")->GetParticlesPerSpawn(), 3);
  // The word occurs in the file only as a texture name, and that does not make it an id.
  EXPECT_EQ(manager_->FindSystem("smoke"), nullptr);

  WorldParticleEmitter *added = nullptr;
  ASSERT_TRUE(manager_->AddParticleSystem("sparks", "car_sparks", &added));
  EXPECT_EQ(manager_->FindSystem("CAR_sparks"), added);
  // A taken id gets a number: each caller owns its own system.
  WorldParticleEmitter *again = nullptr;
  // The id differs from the first one in letter case alone and still counts as taken, so the
  // second system is found under "car_sparks#2".
  ASSERT_TRUE(manager_->AddParticleSystem("sparks", "Car_Sparks", &again));
  EXPECT_NE(again, added);
  EXPECT_EQ(manager_->FindSystem("car_sparks#2"), again);
  EXPECT_EQ(problems.count(), 0u) << problems.all();
}

TEST_F(ParticleManagerTest, AnUnknownTypeAndUnknownRemovalsAreReported) {
  Make();
  Problems problems;
  // A deliberately wrong non-null value that is never dereferenced: finding null afterwards proves
  // that the failed call cleared it.
  WorldParticleEmitter *result = reinterpret_cast<WorldParticleEmitter *>(&problems);
  EXPECT_FALSE(manager_->AddParticleSystem("lava", "volcano", &result));
  EXPECT_EQ(result, nullptr);
  EXPECT_TRUE(
      problems.contains("RParticleManager: tried to add particle system with type 'lava' and name: "
                        "'volcano'. Not found in particles.ini"));
  EXPECT_EQ(manager_->GetCount(), 2);

  problems.clear();
  EXPECT_FALSE(manager_->RemoveSystem(nullptr));
  EXPECT_EQ(problems.count(), 0u) << "a null system is refused quietly";

  // Built directly, so the manager does not know it. It shares the type "dust" with a managed
  // system, which shows that removal goes by pointer and not by type.
  auto *stranger =
      new WorldParticleEmitter(scene_, definitions_, "dust", RParticleManager::SHADER_FOLDER);
  // The result is true even though nothing was found; false came back only for the null pointer
  // above. The missing system shows up in the report instead.
  EXPECT_TRUE(manager_->RemoveSystem(stranger));
  char text[64];
  snprintf(text, sizeof text, "RParticleManager::RemoveSystem(%p): system not found",
           static_cast<void *>(stranger));
  EXPECT_TRUE(problems.contains(text)) << problems.all();
  EXPECT_EQ(manager_->GetCount(), 2) << "nothing changes";
  // The refused removal did not take the object over, so the test still has to delete it.
  delete stranger;

  WorldParticleEmitter *dust = manager_->FindSystem("dust");
  problems.clear();
  EXPECT_TRUE(manager_->RemoveSystem(dust));
  EXPECT_EQ(manager_->FindSystem("dust"), nullptr);
  EXPECT_EQ(problems.count(), 0u) << problems.all();
}

TEST_F(ParticleManagerTest, SystemsLeftOutsideTheManagersNodeAreReportedByIdAndType) {
  Make();
  WorldParticleEmitter *taken = nullptr;
  ASSERT_TRUE(manager_->AddParticleSystem("sparks", "taken", &taken));
  // Someone lifted it out of the manager's node.
  ASSERT_EQ(manager_->GetFirstChild(), taken);
  // Unlinks the node by hand: the parent's first child moves on to the next node, that node drops
  // its back link, and then the lifted node clears its own links. The manager's list of systems is
  // not told and still holds it.
  manager_->SetFirstChild(taken->GetNext());
  if (taken->GetNext()) taken->GetNext()->SetPrevious(nullptr);
  taken->SetNext(nullptr);
  taken->SetParent(nullptr);

  Problems problems;
  manager_.reset();
  EXPECT_TRUE(problems.contains("RParticleManager dtor: still 1 undestroyed particle systems"))
      << problems.all();
  EXPECT_TRUE(problems.contains("- 1) id: taken, type: sparks")) << problems.all();
  // One heading and one entry. The dust and sparks systems still under the node end with the
  // manager and are not reported.
  EXPECT_EQ(problems.count(), 2u) << problems.all();
}

TEST_F(ParticleManagerTest, AReloadGivesTheSameIdsTheNewSettings) {
  Make();
  WorldParticleEmitter *dust = manager_->FindSystem("dust");
  EXPECT_EQ(dust->GetParticlesPerSpawn(), 2);
  // The dust block goes from 2 to 7 particles per spawn, a change that is easy to see after the
  // reload.
  host_->WriteFile("data/renderer/particles.ini", "dust\n{\n  max=10\n  particles_per_spawn=7\n}\n"
                                                  "sparks\n{\n  max=20\n}\n");
  manager_->Reload();
  // The same address as before: a reload updates the system in place, so pointers that callers
  // hold stay valid.
  EXPECT_EQ(manager_->FindSystem("dust"), dust);
  EXPECT_EQ(dust->GetParticlesPerSpawn(), 7);
  EXPECT_NE(definitions_, nullptr);
}

TEST_F(ParticleManagerTest, TheListing) {
  Problems problems;
  Make();
  manager_->DbgPrint();
  EXPECT_TRUE(problems.noted("------ RParticleManager list of particle systems (count 2) ------"));
  EXPECT_TRUE(problems.noted("- 1) id: dust, type: dust"));
  EXPECT_TRUE(problems.noted("- 2) id: sparks, type: sparks"));
  EXPECT_TRUE(problems.noted("------- End of Particle Manager's particle list -------"));
  // Emptying the manager leads to the other branch of the listing, a single line without heading
  // or end.
  manager_->RemoveSystem(manager_->FindSystem("dust"));
  manager_->RemoveSystem(manager_->FindSystem("sparks"));
  manager_->DbgPrint();
  EXPECT_TRUE(problems.noted("RParticleManager::DbgPrint: no particle systems in manager"));
}

// At file scope so that both the scene view and the test reach it. It keeps its value between
// tests, hence the reset before use.
int forwarded = 0;

// The host's scene, counting what it would send to the slaves.
class CountingScene : public RPassingSceneView {
public:
  void ForwardParticle(WorldParticleEmitter *, const DVector3 &, const DVector3 *, const DVector3 *,
                       int count) override {
    // Adds up particles, not calls, so one spawn of 4 counts as 4.
    forwarded += count;
  }
};

TEST_F(ParticleManagerTest, EmissionsGoToTheSlavesOnlyFromAMaster) {
  Make();
  WorldParticleEmitter *dust = manager_->FindSystem("dust");
  forwarded = 0;
  dust->Spawn(DVector3(0, 1, 0), nullptr, nullptr, 4);
  EXPECT_EQ(forwarded, 0) << "no multiview";
  CountingScene counting;
  // Installs the counting view for the rest of the test. It is declared after counting and so
  // destroyed before it, which means the engine never holds a view that is gone.
  RScopedView<RSceneView> keepForward(&counting);
  dust->Spawn(DVector3(0, 1, 0), nullptr, nullptr, 4);
  EXPECT_EQ(forwarded, 4);
  RScopedValue keepSlave(RCTX->multiviewSlave, true);
  // Spawns 5 where the earlier call had 4; if a slave forwarded too, the total would be 9.
  dust->Spawn(DVector3(0, 1, 0), nullptr, nullptr, 5);
  EXPECT_EQ(forwarded, 4) << "a slave only shows";
}

TEST_F(ParticleManagerTest, TheEnginesSystemsGoThroughItsManager) {
  RParticleManager *engineManager = host_->GetManager()->particleManager;
  ASSERT_NE(engineManager, nullptr);
  // The host's manager read the shipped definitions at its start.
  WorldParticleEmitter *smoke = RCTX->AddParticleSystem("smoke", "car_smoke");
  ASSERT_NE(smoke, nullptr);
  EXPECT_EQ(engineManager->FindSystem("car_smoke"), smoke);
  EXPECT_EQ(RCTX->FindParticleSystem("Car_Smoke"), smoke);
  // Removal through the context must reach the same manager that added the system. The smoke
  // pointer is not used after this.
  RCTX->RemoveParticleSystem(smoke);
  EXPECT_EQ(engineManager->FindSystem("car_smoke"), nullptr);
}

} // namespace
