// The physics materials: the material file (declarations before pairs, one
// record for both orders of a pair, a later block replacing an earlier,
// clamped smoothness, groups kept by name across reloads, 64-bit pair keys),
// contacts in the real world (the track's face attribute stands for the
// track, nothing is told below 1 m/s), the thresholds of impacts and
// scratches, and the scratches' fade once their contact ends.
#include "cartest.h"
#include "messages.h"

#include "engine/car/rphysmatmgr.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"

#include <cstdint>
#include <fstream>

namespace {

// A second of silence at 22050 Hz, 16-bit mono.
void WriteWav(const std::string &path) {
  const int frames = 22050;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
  out << "RIFF";
  u32(36 + frames * 2);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  out << "data";
  u32(frames * 2);
  for (int i = 0; i < frames; i++) u16(0);
}

const char *const BASE = "materials\n{\n  asphalt=1\n  grass=1\n  car=1\n}\n";

class PhysMatTest : public CarTest {
protected:
  RPhysMatMgr *Load(const std::string &text) {
    host_->WriteFile("data/physics/materials.ini", text);
    RCTX->materials->LoadMaterials();
    return RCTX->materials;
  }
  int Group(const char *name) { return RCTX->materials->FindMaterial(name); }
};

TEST_F(PhysMatTest, PairsAreFiledOnceForBothOrdersAndNeedTheirMaterialsFirst) {
  Messages messages;
  RPhysMatMgr *m =
      Load(std::string("pair_asphalt&grass\n{\n  elasticity=0.2\n}\n") + BASE +
           "pair_asphalt&grass\n{\n  elasticity=0.3\n  sound\n  {\n    scratch\n    {\n"
           "      smoothness=0\n    }\n  }\n}\n"
           "pair_grass&asphalt\n{\n  elasticity=0.7\n}\n"
           "pair_car&car\n{\n  sound\n  {\n    scratch\n    {\n      smoothness=3\n    }\n  }\n}\n"
           "pair_car&\n{\n}\nsurfaces\n{\n}\n");
  // The block before the declarations is skipped with its warning.
  EXPECT_TRUE(messages.Has("RPhysMatMgr::LoadMaterials() Material asphalt does not exist."));
  EXPECT_TRUE(
      messages.Has("RPhysMatMgr::LoadMaterials() Enter existing material pairs for pair_car&."));
  EXPECT_TRUE(messages.Has("RPhysMatMgr::LoadMaterials() Unknown begin of block: surfaces."));

  const int asphalt = Group("asphalt"), grass = Group("grass"), car = Group("car");
  EXPECT_NE(asphalt, grass);
  ASSERT_NE(m->FindPair(asphalt, grass), nullptr);
  EXPECT_EQ(m->FindPair(asphalt, grass), m->FindPair(grass, asphalt));
  EXPECT_FLOAT_EQ(m->FindPair(grass, asphalt)->elasticity, 0.7f); // the later block holds
  EXPECT_FLOAT_EQ(m->FindPair(car, car)->scratchSmoothness, 0.9999f);
  // Every material has a pair with every other and with the default group.
  EXPECT_NE(m->FindPair(car, 0), nullptr);
  EXPECT_FLOAT_EQ(m->FindPair(car, 0)->elasticity, 0.4f);
  EXPECT_EQ(m->GetMaterialCount(), 4);

  Load(std::string(BASE) +
       "pair_asphalt&grass\n{\n  sound\n  {\n    scratch\n    {\n      smoothness=0\n"
       "    }\n  }\n}\n");
  EXPECT_FLOAT_EQ(m->FindPair(asphalt, grass)->scratchSmoothness, 0.0001f);
  // A reload keeps the groups of the names it knows.
  EXPECT_EQ(Group("asphalt"), asphalt);
  EXPECT_EQ(Group("car"), car);

  messages.lines.clear();
  EXPECT_EQ(m->FindMaterial(""), 0);
  EXPECT_TRUE(messages.lines.empty());
  EXPECT_EQ(m->FindMaterial("ice"), 0);
  EXPECT_TRUE(messages.Has("Material 'ice' does not exist."));
  // Keys of pairs of large groups stay apart.
  EXPECT_NE(RPhysMatMgr::PairKey(0, 1), RPhysMatMgr::PairKey(65536, 65536));
  EXPECT_EQ(RPhysMatMgr::PairKey(7, 70000), RPhysMatMgr::PairKey(70000, 7));
}

TEST_F(PhysMatTest, WithoutTheEngineFileOnlyTheDefaultPairIsThere) {
  Messages messages;
  std::remove(host_->Path("data/physics/materials.ini").c_str());
  RCTX->materials->LoadMaterials();
  EXPECT_TRUE(messages.Has("RPhysMatMgr::LoadMaterials() Materials can not be loaded, missing "
                           "data/physics/materials.ini."));
  EXPECT_EQ(RCTX->materials->GetMaterialCount(), 1);
  EXPECT_EQ(RCTX->materials->GetPairCount(), 1);
}

// A thousand one-line materials are a thousand groups and no thousand
// squared records; the pairs between them still answer with the plain one.
TEST_F(PhysMatTest, AThousandMaterialsMakeRecordsOnlyForTheirPairBlocks) {
  Messages messages;
  std::string text = "materials\n{\n";
  for (int i = 0; i < 1000; i++) text += "  m" + std::to_string(i) + "=1\n";
  text += "}\npair_m1&m999\n{\n  elasticity=0.25\n}\n";
  RPhysMatMgr *m = Load(text);
  EXPECT_TRUE(messages.lines.empty());
  EXPECT_EQ(m->GetMaterialCount(), 1001);
  EXPECT_EQ(m->GetPairCount(), 2); // the default pair and the block
  EXPECT_FLOAT_EQ(m->FindPair(Group("m999"), Group("m1"))->elasticity, 0.25f);
  RPhysMatPair *plain = m->FindPair(Group("m500"), Group("m7"));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain, m->FindPair(Group("m3"), 0));
  EXPECT_FLOAT_EQ(plain->elasticity, 0.4f);
  // A group of no material of this load pairs with nothing.
  EXPECT_EQ(m->FindPair(Group("m3"), 1 << 20), nullptr);
}

TEST_F(PhysMatTest, MaterialsPastTheCapAreRefusedWithAMessage) {
  Messages messages;
  std::string text = "materials\n{\n";
  for (int i = 0; i <= RPhysMatMgr::MAX_MATERIALS; i++) text += "  m" + std::to_string(i) + "=1\n";
  text += "}\n";
  RPhysMatMgr *m = Load(text);
  EXPECT_EQ(m->GetMaterialCount(), RPhysMatMgr::MAX_MATERIALS);
  EXPECT_TRUE(messages.Has(
      "RPhysMatMgr::LoadMaterials() Too many materials (more than 10000); m9999 and the rest "
      "are ignored."));
  EXPECT_NE(m->FindMaterial("m9998"), 0);
}

// A box of the car's group falling onto a one-triangle-pair floor whose
// faces carry the asphalt group.
class ContactTest : public PhysMatTest {
protected:
  void SetUp() override {
    PhysMatTest::SetUp();
    Load(std::string(BASE) + "pair_car&asphalt\n{\n  elasticity=0.05\n  static_friction=0.7\n}\n");
    NewtonWorld *w = RCTX->newtonWorld->GetNewtonWorld();
    NewtonCollision *tree = NewtonCreateTreeCollision(w, 0);
    NewtonTreeCollisionBeginBuild(tree);
    const float quad[2][9] = {{-20, 0, -20, -20, 0, 20, 20, 0, 20},
                              {-20, 0, -20, 20, 0, 20, 20, 0, -20}};
    for (const float *f : quad) NewtonTreeCollisionAddFace(tree, 3, f, 12, Group("asphalt"));
    NewtonTreeCollisionEndBuild(tree, 0);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    floor_ = NewtonCreateBody(w, tree, identity);
    NewtonReleaseCollision(w, tree);

    box_ = new PRigidBody(RCTX->newtonWorld, "box");
    box_->CreateBox(DVector3(1, 1, 1), nullptr);
    box_->SetMass(100, 20, 20, 20);
    box_->SetMaterialGroup(Group("car"));
    box_->SetContactCallback([](int side, RPhysMatContact *c, void *user) {
      auto *t = static_cast<ContactTest *>(user);
      t->sides_.push_back(side);
      if (t->sides_.size() == 1) t->seen_ = *c; // the first touch
    });
    box_->SetCallbackUser(this);
  }
  void TearDown() override {
    delete box_;
    NewtonDestroyBody(RCTX->newtonWorld->GetNewtonWorld(), floor_);
    PhysMatTest::TearDown();
  }
  // The box 0.6 m up moving down and along at the given speeds; steps until
  // it has stood on the floor for a while.
  void Drop(float down, float along) {
    box_->SetPosition(DVector3(0, 0.6f, 0));
    box_->SetVelocity(DVector3(along, -down, 0));
    NewtonUpdate(RCTX->newtonWorld->GetNewtonWorld(), 0);
    for (int i = 0; i < 300; i++) {
      RCTX->newtonWorld->Update(0.001f);
      box_->Sync(0.001f);
    }
  }

  NewtonBody *floor_ = nullptr;
  PRigidBody *box_ = nullptr;
  std::vector<int> sides_;
  RPhysMatContact seen_;
};

TEST_F(ContactTest, TheTrackTakesItsGroupFromTheFaceItShows) {
  Drop(3, 0);
  ASSERT_FALSE(sides_.empty());
  EXPECT_EQ(sides_[0], 0); // the moving body comes first
  EXPECT_EQ(seen_.body0, box_);
  EXPECT_EQ(seen_.body1, nullptr);
  EXPECT_EQ(seen_.groupA, Group("car"));
  EXPECT_EQ(seen_.groupB, Group("asphalt"));
  ASSERT_NE(seen_.pair, nullptr);
  EXPECT_FLOAT_EQ(seen_.pair->elasticity, 0.05f); // not the (car, default) pair of the floor body
  EXPECT_GT(seen_.normalSpeed, 2.0f);
  EXPECT_NEAR(seen_.normal.y, 1, 0.01f);
}

TEST_F(ContactTest, AMaterialWithoutAPairBlockStillTellsTheBodiesWithThePlainPair) {
  box_->SetMaterialGroup(Group("grass"));
  Drop(3, 0);
  ASSERT_FALSE(sides_.empty());
  EXPECT_EQ(seen_.groupA, Group("grass"));
  EXPECT_EQ(seen_.groupB, Group("asphalt"));
  ASSERT_NE(seen_.pair, nullptr);
  EXPECT_FLOAT_EQ(seen_.pair->elasticity, 0.4f);
  EXPECT_FLOAT_EQ(seen_.pair->staticFriction, 0.9f);
}

TEST_F(ContactTest, BelowOneMetreASecondTheBodiesAreNotTold) {
  Drop(0.9f, 0);
  EXPECT_TRUE(sides_.empty());
  // The pair still applied its properties to the contact.
  const RPhysMatContact &c = RCTX->materials->contact;
  EXPECT_FALSE(c.fast);
  ASSERT_NE(c.pair, nullptr);
  EXPECT_FLOAT_EQ(c.pair->staticFriction, 0.7f);
}

// Impacts and scratches on a contact record the test fills, against a pair
// with both sounds.
class SoundTest : public PhysMatTest {
protected:
  void SetUp() override {
    PhysMatTest::SetUp();
    if (!RCTX->audio) GTEST_SKIP() << "no audio manager";
    WriteWav(host_->Path("data/audio/knock.wav"));
    WriteWav(host_->Path("data/audio/scrape.wav"));
    m_ = Load(std::string(BASE) + "pair_car&asphalt\n{\n  sound\n  {\n    impact\n    {\n      "
                                  "file=knock.wav\n      factor=0.1\n"
                                  "      speedthreshold=3\n    }\n    scratch\n    {\n      "
                                  "file=scrape.wav\n      factor=0.001\n"
                                  "      forcethreshold=100\n      anglethreshold=0.5\n      "
                                  "smoothness=0.5\n    }\n  }\n}\n");
    pair_ = m_->FindPair(Group("car"), Group("asphalt"));
    ASSERT_NE(pair_, nullptr);
    ASSERT_NE(pair_->impact.producer, nullptr);
    ASSERT_NE(pair_->scratch.producer, nullptr);
  }
  void Contact(const void *key, float normalSpeed, float normalRelative, float force,
               float speed = 10) {
    RPhysMatContact &c = m_->contact;
    c = RPhysMatContact();
    c.pair = pair_;
    c.fast = true;
    c.newScratchAllowed = true;
    c.normalSpeed = normalSpeed;
    c.normalRelativeSpeed = normalRelative;
    c.forceMagnitude = force;
    c.relativeVelocity.Set(speed, 0, 0);
    m_->ProcessFastContact(static_cast<const NewtonContact *>(key));
  }
  RPhysMatMgr *m_ = nullptr;
  RPhysMatPair *pair_ = nullptr;
  int keys_[8];
};

TEST_F(SoundTest, ImpactsAndScratchesStartOnlyPastTheirThresholds) {
  const struct {
    float normalSpeed, normalRelative, force;
    bool impact, scratch;
  } cases[] = {
      {3, 1, 0, false, false},      // at the speed threshold: no impact
      {3.5f, 1, 0, true, false},    // past it: volume 0.1 per m/s
      {0, 0.5f, 500, false, false}, // at the angle threshold: no scratch
      {0, -0.5f, 500, false, false},
      {0, 0.49f, 100, false, false}, // at the force threshold: none either
      {0, -0.49f, 101, false, true},
  };
  int k = 0;
  for (const auto &c : cases) {
    pair_->impact.volume = 0;
    Contact(&keys_[k % 8], c.normalSpeed, c.normalRelative, c.force);
    EXPECT_EQ(pair_->impact.volume > 0, c.impact) << k;
    if (c.impact) {
      EXPECT_FLOAT_EQ(pair_->impact.volume, 0.35f);
    }
    EXPECT_EQ(m_->GetScratchCount(), c.scratch ? 1 : 0) << k;
    k++;
  }
  EXPECT_FLOAT_EQ(pair_->scratch.volume, 0.1f); // a scratch starts at 0.1
}

TEST_F(SoundTest, AScratchFollowsItsForceAndFadesOnceItsContactEnds) {
  Contact(&keys_[0], 0, 0, 200);
  ASSERT_EQ(m_->GetScratchCount(), 1);
  m_->Update(); // the frame ends; the scratch goes on in the next one
  Contact(&keys_[0], 0, 0, 200);
  // target = min(0.1 * 10, 1) * 200 * 0.001 = 0.2, halfway from 0.1
  EXPECT_FLOAT_EQ(pair_->scratch.volume, 0.15f);
  EXPECT_EQ(m_->GetScratchCount(), 1);
  m_->Update();
  EXPECT_EQ(m_->GetFadingCount(), 0);
  m_->Update(); // the contact was not processed in this frame: it fades
  ASSERT_EQ(m_->GetFadingCount(), 1);
  EXPECT_NEAR(pair_->scratch.volume, 0.05f, 1e-6f);
  m_->Update(); // -0.05: still read as 0.05 last time, so it went down once more
  EXPECT_EQ(m_->GetFadingCount(), 1);
  m_->Update(); // read below 0.01: stopped
  EXPECT_EQ(m_->GetFadingCount(), 0);
  EXPECT_FLOAT_EQ(pair_->scratch.volume, 0);
}

} // namespace
