// Driver profiles in a private data root: the keys of driver.ini for a
// track, the distance stored plus the bound car's odometer, an unbound
// profile, each driver in a folder of their own, the names of computer
// drivers and traffic cars, and the manager's table.
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rscopedvalue.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Saves and loads driver profiles without an engine, checking them through a second profile or by
// reading driver.ini itself. The driver's name picks the folder, and SetTrack has to come before
// Save or Load for either to succeed. These tests share the global RCTX, which is reset after
// each; the profile table test uses a started host instead.
class DriverProfileTest : public ::testing::Test {
protected:
  void TearDown() override { RCTX->Reset(); }
  vtest::TempDir root_{true};
};

TEST_F(DriverProfileTest, TheTracksKeysAndTheDistanceDriven) {
  // Declared outside the block so that it outlives the profile that points to it.
  RCar car("testcar", 0);
  {
    RDriverProfile profile;
    profile.SetDriverName("Ann Lee");
    profile.SetTrack("Monza 2008");
    profile.distance = 1000;
    car.odometer = 250.5f;
    profile.car = &car;
    profile.bestLaps.AddLap(61234, "Car", "car");
    // Writes the driving keys as well as the results, with no separate Save. The odometer is added
    // to the stored distance: 1000 + 250.5 = 1250.5.
    profile.SaveResults("Monza");
    EXPECT_FLOAT_EQ(profile.GetDistance(), 1250.5f);
  }
  ASSERT_TRUE(std::filesystem::exists("data/drivers/AnnLee/driver.ini"));
  QInfo file("data/drivers/AnnLee/driver.ini");
  EXPECT_STREQ(file.GetStringTemp("driving.Monza.odometer", ""), "1250.500000");
  EXPECT_STREQ(file.GetStringTemp("results.Monza.name", ""), "Monza");

  RDriverProfile again("AnnLee");
  again.SetTrack("Monza 2008");
  ASSERT_TRUE(again.Load());
  // This profile has no car, so the whole 1250.5 comes from the file.
  EXPECT_FLOAT_EQ(again.distance, 1250.5f);
  EXPECT_EQ(again.bestLaps.laptime[0], 61234);
  EXPECT_EQ(again.settings, nullptr);
}

TEST_F(DriverProfileTest, AnUnboundProfileReadsOnlyThePersonalKeys) {
  std::filesystem::create_directories("data/drivers/default");
  vtest::WriteFileBytes("data/drivers/default/driver.ini",
                        "misc\n{\n  name=Ann\n  country=NL\n  age=30\n}\ndriving\n{\n  Monza\n  "
                        "{\n    odometer=5\n  }\n}\n");
  RDriverProfile profile;
  // False although the name, country and age were read: without SetTrack the odometer of 5 under
  // Monza is not picked up, and distance stays 0.
  EXPECT_FALSE(profile.Load());
  EXPECT_STREQ(profile.name.GetCString(), "Ann");
  EXPECT_STREQ(profile.country.GetCString(), "NL");
  EXPECT_EQ(profile.age, 30);
  EXPECT_EQ(profile.distance, 0);
  EXPECT_FALSE(profile.Save());
}

TEST_F(DriverProfileTest, EachDriverSavesInAFolderOfTheirOwn) {
  // Dots and slashes do not reach the folder name, a hyphen does, and a name with nothing left
  // becomes "default".
  const struct {
    const char *driver, *folder;
  } cases[] = {
      {"Bob", "Bob"}, {"Ann-2", "Ann-2"}, {"../../etc", "etc"}, {"..", "default"}, {"", "default"}};
  for (const auto &k : cases) {
    RDriverProfile profile;
    profile.SetDriverName(k.driver);
    EXPECT_STREQ(profile.GetProfileName(), k.folder) << k.driver;
  }
  RDriverProfile bob, ann;
  bob.SetDriverName("Bob");
  ann.SetDriverName("Ann");
  bob.SetTrack("oval");
  ann.SetTrack("oval");
  // With a shared folder the second save would overwrite the first, and Bob's file would read 2.
  bob.distance = 1;
  ann.distance = 2;
  ASSERT_TRUE(bob.Save());
  ASSERT_TRUE(ann.Save());
  EXPECT_STREQ(QInfo("data/drivers/Bob/driver.ini").GetStringTemp("driving.oval.odometer", ""),
               "1.000000");
  EXPECT_STREQ(QInfo("data/drivers/Ann/driver.ini").GetStringTemp("driving.oval.odometer", ""),
               "2.000000");
}

TEST_F(DriverProfileTest, NamesOfComputerDriversAndTrafficCars) {
  EXPECT_EQ(vkAIDriverName(0), "AI-1");
  EXPECT_EQ(vkTrafficCarName(4), "Traffic-5");
  vtest::WriteFileBytes("main.ini", "race\n{\n  pace_car\n  {\n    enable=1\n  }\n}\n");
  QInfo info("main.ini");
  // Declared after info, so RCTX gets its old settings back before info is destroyed. With the
  // pace car enabled, index 0 is no longer "AI-1".
  RScopedValue keepSettings(RCTX->info, &info);
  EXPECT_EQ(vkAIDriverName(0), "Instructor");
}

class ProfileTableTest : public mtest::EngineManagerTest {};

TEST_F(ProfileTableTest, FiftyProfilesOrOneWithAFastStart) {
  for (int fast : {0, 1}) {
    // Settings must be written before Start, and the manager deleted at the end of each pass, so
    // that the next one is built with the new value.
    host_->WriteSettings("dev.fast_start=" + std::to_string(fast) + "\n");
    ASSERT_TRUE(host_->Start());
    RManager *m = host_->GetManager();
    int made = 0;
    // Slots may be null: with a fast start only one is filled.
    for (RDriverProfile *p : m->driverProfiles)
      if (p) {
        made++;
        EXPECT_STREQ(p->GetProfileName(), "default");
      }
    EXPECT_EQ(made, fast ? 1 : int(RManager::DRIVER_PROFILES)) << fast;
    host_->DeleteManager();
  }
}

} // namespace
