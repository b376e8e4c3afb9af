// The catalogue of installed cars and tracks in a private data root: what
// is skipped and listed, the facts read, the sorting, and folders that
// should be renamed reported and left alone; and the scene's cars asked
// after on the headless host.
#include "engine/track/race/rglobalinfo.h"
#include "engine/car/rcar.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/tracktest.h"

#include <filesystem>
#include <memory>

namespace {

using ttest::Problems;

// Builds small car and track folders by relative path under data/, so the working directory has to
// be the test's own data root before either helper runs. Each test gets a new RGlobalInfo, so no
// list or rename carries over from one test to the next.
class GlobalInfoTest : public ttest::TrackTest {
protected:
  void Car(const std::string &folder, const std::string &ini) {
    std::filesystem::create_directories("data/cars/" + folder);
    // An empty text leaves the file out altogether, which is how a folder without its ini is made.
    if (!ini.empty()) vtest::WriteFileBytes("data/cars/" + folder + "/car.ini", RInfoText(ini));
  }
  void Track(const std::string &folder, const std::string &trackIni, const std::string &special) {
    std::filesystem::create_directories("data/tracks/" + folder);
    if (!trackIni.empty())
      vtest::WriteFileBytes("data/tracks/" + folder + "/track.ini", RInfoText(trackIni));
    if (!special.empty())
      vtest::WriteFileBytes("data/tracks/" + folder + "/special.ini", RInfoText(special));
  }
  std::unique_ptr<RGlobalInfo> info_ = std::make_unique<RGlobalInfo>();
};

// Seven folders go in and three cars come out: Default, rival_ghost, .hidden and the folder
// without car.ini are left out.
TEST_F(GlobalInfoTest, CarsListedSkippedAndNeverRenamed) {
  Car("Default", "car.name=The default\n");
  Car("rival", "car.name=Rival\ncar.year=1999\n");
  Car("BigCar", "car.name=Big\n");
  Car("Fast Car", "car.name=Fast\n");
  Car("rival_ghost", "car.name=Ghost\n");
  Car(".hidden", "car.name=Hidden\n");
  Car("nocarini", "");
  Problems problems;
  info_->FindAllCars();
  info_->SortCars();
  ASSERT_EQ(info_->carCount, 3) << problems.all();
  EXPECT_STREQ(info_->cars[0].name.GetCString(), "Big");
  EXPECT_STREQ(info_->cars[1].name.GetCString(), "Fast");
  EXPECT_STREQ(info_->cars[2].name.GetCString(), "Rival");
  EXPECT_STREQ(info_->cars[2].year.GetCString(), "1999");
  // A missing credits key reads as an empty string, unlike a track's missing year, which gets a
  // placeholder text.
  EXPECT_STREQ(info_->cars[0].credits.GetCString(), "");
  ASSERT_NE(info_->FindCar("Fast Car"), nullptr);
  EXPECT_EQ(info_->FindCar("Default"), nullptr);
  // Each proposal starts from the folder's present name, so they don't build on each other: "Fast
  // Car" gives "fast car" with the space kept, then "Fast_Car" with the capitals kept. Comparing
  // the whole vector fixes the order too.
  const std::vector<std::pair<std::string, std::string>> renames = {
      {"data/cars/BigCar", "data/cars/bigcar"},
      {"data/cars/Fast Car", "data/cars/fast car"},
      {"data/cars/Fast Car", "data/cars/Fast_Car"}};
  EXPECT_EQ(info_->renames, renames);
  for (const char *folder : {"data/cars/BigCar", "data/cars/Fast Car"})
    EXPECT_TRUE(std::filesystem::exists(folder));
  // Needs a case-sensitive file system; elsewhere this path would find BigCar itself.
  EXPECT_FALSE(std::filesystem::exists("data/cars/bigcar"));
  EXPECT_FALSE(std::filesystem::exists("data/cars/Fast_Car"));
  // Once only.
  Car("another", "car.name=Another\n");
  // A second scan would have made the count 4.
  info_->FindAllCars();
  EXPECT_EQ(info_->carCount, 3);
}

TEST_F(GlobalInfoTest, TracksListedWithTheirFacts) {
  Track("Default", "track.name=Home\n", "grid.count=2\n");
  // The x=1 line only makes special.ini exist, with no grid.count in it.
  Track("my track", "track.name=Mine\ntrack.racing_class=1\ntrack.id=mine\n", "x=1\n");
  Track("notrackini", "", "x=1\n");
  Track("nospecial", "track.name=Bare\n", "");
  Problems problems;
  info_->FindAllTracks(0);
  info_->SortTracks();
  ASSERT_EQ(info_->trackCount, 2);
  EXPECT_STREQ(info_->tracks[0].folder.GetCString(), "Default");
  EXPECT_EQ(info_->tracks[0].gridCount, 2);
  EXPECT_STREQ(info_->tracks[0].year.GetCString(), "<unknown year>");
  EXPECT_STREQ(info_->tracks[1].name.GetCString(), "Mine");
  // Seven nines: special.ini is there but gives no grid.count. The bare track further down has
  // six.
  EXPECT_EQ(info_->tracks[1].gridCount, 9999999);
  EXPECT_STREQ(RTrackGetRacingClassName(info_->tracks[1].racingClass), "Rally");
  EXPECT_TRUE(problems.contains("Track directory 'notrackini' does not contain a track.ini file"));
  EXPECT_TRUE(problems.contains("Track directory 'nospecial' does not contain a special.ini file"));
  // Default keeps its capital without a proposal, so only the space in "my track" is reported.
  ASSERT_EQ(info_->renames.size(), 1u);
  EXPECT_EQ(info_->renames[0].second, "data/tracks/my_track");
  EXPECT_TRUE(std::filesystem::exists("data/tracks/my track"));

  // Without special.ini wanted: the bare track too, its grid unknown.
  info_->FindAllTracks(RGlobalInfo::SKIP_SPECIAL);
  ASSERT_EQ(info_->trackCount, 3);
  EXPECT_EQ(info_->tracks[2].gridCount, 999999);
  // FindTrack scans anew, with special.ini wanted.
  EXPECT_EQ(info_->FindTrack("nospecial"), nullptr);
  ASSERT_NE(info_->FindTrack("Default"), nullptr);
  // Down from 3, as the scan inside FindTrack replaced the list and dropped the bare track.
  EXPECT_EQ(info_->trackCount, 2);
  info_->FindAllTracks(RGlobalInfo::SKIP_SPECIAL);
  // The list is first brought back to 3, since a scan here would require special.ini and leave 2.
  info_->FindAllTracks(RGlobalInfo::DONT_SCAN);
  EXPECT_EQ(info_->trackCount, 3);
  // A class number without a name gives a placeholder text, not a null pointer.
  EXPECT_STREQ(RTrackGetRacingClassName(7), "<?racing_class?>");
}

TEST(CarInScene, OnlyWhileTheScenesTableHoldsIt) {
  RTestHost host;
  if (!host.OpenWindow()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(host.Start());
  RCar *cars[3];
  for (RCar *&car : cars) {
    // Loading a car doesn't enter it in the scene; until AddCar it belongs to the test.
    car = new RCar("coupe", 0);
    ASSERT_TRUE(car->Load());
  }
  EXPECT_FALSE(vkIsCarInScene(nullptr));
  EXPECT_FALSE(vkIsCarInScene(cars[0]));
  ASSERT_TRUE(RTestHost::AddCar(cars[0]));
  ASSERT_TRUE(RTestHost::AddCar(cars[1]));
  EXPECT_TRUE(vkIsCarInScene(cars[0]));
  EXPECT_TRUE(vkIsCarInScene(cars[1]));
  EXPECT_FALSE(vkIsCarInScene(cars[2])) << "never entered";
  // The last one in the table too, once the first has left it.
  const RCar *removed = cars[0];
  ASSERT_TRUE(RTestHost::RemoveCar(cars[0])); // deletes it
  // The car is already deleted, so the lookup may compare the pointer but must not read through
  // it.
  EXPECT_FALSE(vkIsCarInScene(removed));
  EXPECT_TRUE(vkIsCarInScene(cars[1]));
  // This car never entered the scene, so the test frees it; cars[1] is still in the table and is
  // left alone.
  delete cars[2];
}

} // namespace
