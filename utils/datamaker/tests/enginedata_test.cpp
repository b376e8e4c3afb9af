// The shipped fonts, images, sample tracks, cars and sounds, and the GPS
// display's folder, are what the maker makes:
// regenerated into a private folder, every file equals the committed one
// byte for byte.
#include "enginedata.h"

#include "kzm/gl/dtexfont.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qimage.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineData, ShippedFilesAreWhatTheMakerMakes) {
  vtest::TempDir dir;
  std::vector<std::string> made;
  ASSERT_TRUE(MakeEngineData(dir.path(), &made));
  std::vector<std::string> tracks;
  vtest::TempDir other;
  ASSERT_TRUE(MakeSampleTracks(other.path(), &tracks));
  // Two tracks of six files, and the oval's AI lines of the sample coupe and
  // its map for the GPS display.
  EXPECT_EQ(tracks.size(), 14u);
  std::vector<std::string> cars;
  ASSERT_TRUE(MakeSampleCars(other.path(), &cars));
  // The default car.ini; the coupe's car.ini, curve, shaders, body, nine
  // part models, the driver's animation and six samples; the coupe's ghost
  // car's reference; three ground sounds.
  EXPECT_EQ(cars.size(), 25u);
  std::vector<std::string> sounds;
  ASSERT_TRUE(MakeEngineSounds(other.path(), &sounds));
  EXPECT_EQ(sounds,
            (std::vector<std::string>{"data/audio/heli_inside.wav", "data/audio/impact.wav",
                                      "data/audio/scratch.wav", "data/audio/heavy_imp_1.wav",
                                      "data/audio/heavy_imp_2.wav", "data/audio/heavy_imp_3.wav",
                                      "data/audio/heavy_imp_4.wav"}));
  // The coupe's dashboard (four pictures, views.ini, dash.crv), the oval's
  // pacenotes.ini with twelve pictures, the loading indicator's three.
  std::vector<std::string> dash;
  ASSERT_TRUE(MakeSampleDash(other.path(), &dash));
  EXPECT_EQ(dash.size(), 22u);
  // The GPS display's folder: three fonts, five pictures, the slide show's list.
  std::vector<std::string> display;
  ASSERT_TRUE(MakeGpsDisplay(other.path(), &display));
  EXPECT_EQ(display.size(), 12u);
  // And the race's two start horns.
  EXPECT_EQ(made.size(), EngineFonts().size() * 2 + EngineImages().size() + tracks.size() +
                             cars.size() + sounds.size() + dash.size() + display.size() + 2);
  for (const std::string &f : made) {
    std::string shipped = vtest::ReadFileBytes(std::string(VELKOR_SOURCE_DIR) + "/" + f);
    EXPECT_FALSE(shipped.empty()) << f << " is not shipped";
    EXPECT_TRUE(shipped == vtest::ReadFileBytes(dir.file(f)))
        << f << " differs from what the maker makes";
  }
}

TEST(EngineData, FontsLoadAndMeasure) {
  vtest::TempDir dir;
  ASSERT_TRUE(MakeEngineData(dir.path()));
  for (const auto &[folder, fonts] :
       {std::pair{"data/fonts/", &EngineFonts()}, {"data/gpstracker/fonts/", &GpsDisplayFonts()}})
    for (const EngineFont &f : *fonts) {
      DTexFont font;
      ASSERT_TRUE(font.Load(dir.file(std::string(folder) + f.name).c_str())) << f.name;
      EXPECT_GT(font.GetWidth("Velkor", -1), 0) << f.name;
      EXPECT_TRUE(font.FindChar('W')) << f.name;
      EXPECT_TRUE(font.FindChar(0xe9)) << f.name; // e acute
      EXPECT_GE(font.GetHeight(), float(f.height)) << f.name;
    }
}

TEST(EngineData, TheColourGradeIsTheIdentityInSixteenMaps) {
  vtest::TempDir dir;
  ASSERT_TRUE(MakeEngineData(dir.path()));
  QImage grade(dir.file("data/images/colorgrade_default.tga").c_str());
  ASSERT_TRUE(grade.IsOK());
  EXPECT_EQ(grade.GetWidth(), 256);
  EXPECT_EQ(grade.GetHeight(), 16);
  const uint8_t *p = grade.GetPixelPointer(3 * 16 + 5, 9); // map 3, red 5, green 9
  EXPECT_EQ(p[0], 5 * 17);
  EXPECT_EQ(p[1], 9 * 17);
  EXPECT_EQ(p[2], 3 * 17);
}

// The loaders open the stand-ins under the data tree of the working folder
// (the checkout's root): opaque, so a particle or model drawn with one shows.
TEST(EngineData, StandInImagesSitInTheDataTreeOpaque) {
  for (const char *name : {"data/images/stub.tga", "data/images/mytexture.tga"}) {
    QImage image((std::string(VELKOR_SOURCE_DIR) + "/" + name).c_str());
    ASSERT_TRUE(image.IsOK()) << name;
    EXPECT_EQ(image.GetWidth(), 16) << name;
    int light = 0, dark = 0;
    for (int y = 0; y < image.GetHeight(); y++)
      for (int x = 0; x < image.GetWidth(); x++) {
        const uint8_t *p = image.GetPixelPointer(x, y);
        EXPECT_EQ(p[3], 255) << name << " at " << x << "," << y;
        light += p[0] == 224;
        dark += p[0] == 128;
      }
    EXPECT_EQ(light, 128) << name;
    EXPECT_EQ(dark, 128) << name;
  }
}

} // namespace
