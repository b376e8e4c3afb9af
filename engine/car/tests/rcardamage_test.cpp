// The chassis damage of the sample coupe: a contact's damage by the other
// body's mass (10000 for the track), the level's factor, the fade, the
// engine damage phase over its 5000 steps, and the reset at the grid.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rengine.h"
#include "engine/car/rphysmatmgr.h"
#include "vaska/rigid/prigidbody.h"
#include "vaska/rigid/pnewtonworld.h"

#include <algorithm>

namespace {

class DamageTest : public CarTest {
protected:
  RCar *Coupe() {
    RCar *car = new RCar("coupe", 0);
    cars.push_back(car);
    EXPECT_TRUE(car->Load());
    return car;
  }
  // A knock on side 0 of the car's body; other null for the track.
  static RPhysMatContact Knock(RCar *car, PRigidBody *other, float normalSpeed, float force) {
    RPhysMatContact c;
    c.body0 = car->body;
    c.body1 = other;
    c.normalSpeed = normalSpeed;
    c.forceMagnitude = force;
    c.normal.Set(0, 1, 0);
    return c;
  }
};

TEST_F(DamageTest, AContactCostsByTheOtherBodysMassAndTheLevel) {
  RCar *car = Coupe();
  RCarDamageChassis *e = car->damage->element;
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->speedFactor, 0.00001f);

  RPhysMatContact track = Knock(car, nullptr, 2, 0);
  EXPECT_FLOAT_EQ(e->GetContactDamage(0, &track), 0.2f); // 2 m/s x 10000 kg x 0.00001
  PRigidBody other(RCTX->newtonWorld, "other");
  other.mass = 500;
  RPhysMatContact light = Knock(car, &other, 2, 1000);
  EXPECT_FLOAT_EQ(e->GetContactDamage(0, &light), 0.01f + 0.01f); // speed, then force
  // The side picks the other body: seen from body 1 the other is the car.
  const float carMass = static_cast<PRigidBody *>(car->body)->mass;
  EXPECT_FLOAT_EQ(e->GetContactDamage(1, &light), std::min(2 * 0.00001f * carMass + 0.01f, 1.0f));
  RPhysMatContact hard = Knock(car, nullptr, 50, 0);
  EXPECT_FLOAT_EQ(e->GetContactDamage(0, &hard), 1); // clamped

  // Through the body: a level without its own record takes level 0's factor.
  RCTX->levels.level[0].damage = 0.5f;
  car->level = 3;
  car->body->OnContact(0, &track);
  EXPECT_FLOAT_EQ(e->damage, 0.1f);
  car->WarpToRacePositionGrid(); // the race start puts it back
  EXPECT_FLOAT_EQ(e->damage, 0);
}

TEST_F(DamageTest, WithoutFactorsNothingHurts) {
  host_->WriteFile("data/cars/plain/car.ini", "car\n{\n  id=plain\n  version=100\n}\n");
  RCar *car = new RCar("plain", 0);
  cars.push_back(car);
  ASSERT_TRUE(car->Load());
  RPhysMatContact c = Knock(car, nullptr, 30, 100000);
  car->body->OnContact(0, &c);
  EXPECT_EQ(car->damage->element->damage, 0);
  EXPECT_EQ(car->body->damageRayLod, -1); // texture damage off by default
}

TEST_F(DamageTest, DamageFadesAndTheEngineLosesTorqueForItsTime) {
  RCar *car = Coupe();
  RCarDamageChassis *e = car->damage->element;
  e->SetDamage(0.5f);
  for (int i = 0; i < 1000; i++) car->damage->Update();
  EXPECT_NEAR(e->damage, 0.49f, 1e-4f); // 0.00001 a step
  e->SetDamage(0.000005f);
  car->damage->Update();
  EXPECT_EQ(e->damage, 0); // never below 0

  e->SetDamage(1);
  car->damage->Update(); // reaches damage_engine_from (1): the phase starts
  EXPECT_TRUE(e->IsEngineDamageActive());
  EXPECT_FLOAT_EQ(car->engine->damageFactor, 0.2f);
  EXPECT_FLOAT_EQ(e->damage, 0.5f);
  EXPECT_FLOAT_EQ(e->GetEngineDamageProgress(), 1);
  e->AddDamage(0.3f); // impacts count for nothing meanwhile
  EXPECT_FLOAT_EQ(e->damage, 0.5f);
  for (int i = 0; i < 4999; i++) car->damage->Update();
  EXPECT_TRUE(e->IsEngineDamageActive());
  EXPECT_FLOAT_EQ(car->engine->damageFactor, 0.2f);
  EXPECT_NEAR(e->damage, 0.5f - 4999 * 0.00001f, 1e-4f); // it still fades
  car->damage->Update();
  EXPECT_FALSE(e->IsEngineDamageActive());
  EXPECT_FLOAT_EQ(car->engine->damageFactor, 1);
  EXPECT_EQ(e->GetEngineDamageProgress(), 0);

  e->engineFactor = 1; // a factor of 1 or more never cuts the engine
  e->SetDamage(1);
  car->damage->Update();
  EXPECT_FALSE(e->IsEngineDamageActive());
}

} // namespace
