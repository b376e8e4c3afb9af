// The track's surface types from special.ini: names and types, the keys of
// each type, the road-noise settings, the default when there are none, and
// the patterns that attach them to the shipped oval's materials.
#include "engine/car/rsurfaceinfo.h"
#include "engine/track/rtrackvrml.h"
#include "engine/testing/tracktest.h"
#include "kzm/model/dmaterial.h"

namespace {

using ttest::Problems;

// The tests write surface keys into a track's special.ini, load them and read back the table of
// types, checking both the values and the messages raised on the way. Surfaces does the writing
// and loading, and hands back the track with the result of LoadSurfaceTypes alone in ok. A
// Problems object is declared before the call whose messages it is to collect. The pattern test at
// the end works on the oval's ground instead, since patterns need a model with materials to match.
class SurfaceTypeTest : public ttest::TrackTest {
protected:
  // A flat track whose special.ini holds the given surface keys.
  std::unique_ptr<RTrack> Surfaces(const std::string &special, bool *ok) {
    WriteTrack("t", special);
    auto track = Load("t");
    *ok = track->LoadSurfaceTypes();
    return track;
  }
};

TEST_F(SurfaceTypeTest, TypeNamesAndTheOutOfRangeName) {
  const char *names[] = {"road", "grass", "gravel", "stone", "water",
                         "kerb", "ice",   "snow",   "mud",   "sand"};
  // The bound is the engine's TYPES, not the length of the list above: a type added to the enum
  // needs its name added here in the same place, or the loop reads past the array.
  for (int i = 0; i < RSurfaceType::TYPES; i++)
    EXPECT_STREQ(RSurfaceType::SurfaceTypeName(i), names[i]);
  Problems problems;
  // 10 is the first index past the ten names and -1 lies below the first; both must give a
  // printable name.
  EXPECT_STREQ(RSurfaceType::SurfaceTypeName(10), "unknownsurf");
  EXPECT_STREQ(RSurfaceType::SurfaceTypeName(-1), "unknownsurf");
  EXPECT_TRUE(problems.contains("RSurfaceType:SurfaceTypeName(10) out of range")) << problems.all();
}

TEST_F(SurfaceTypeTest, EachKeyOfAType) {
  Problems problems;
  bool ok = false;
  // The types are written as "Road" and "GRAVEL" on purpose: their case must not matter. The table
  // keeps the order of the text, so asphalt is type 0 and pit type 1.
  auto track = Surfaces("surfaces.asphalt.type=Road\n"
                        "surfaces.asphalt.grip_factor=0.9\n"
                        "surfaces.asphalt.rolling_resistance_factor=1.5\n"
                        "surfaces.asphalt.grip_decline_driveline=0.1\n"
                        "surfaces.asphalt.viscosity=2\n"
                        "surfaces.asphalt.subtype=3\n"
                        "surfaces.asphalt.road_noise=0.3\n"
                        "surfaces.asphalt.steer_noise=0.4\n"
                        "surfaces.asphalt.dust_color=0.5\n"
                        "surfaces.asphalt.skid_sound=0\n"
                        "surfaces.asphalt.forbidden=1\n"
                        "surfaces.pit.type=GRAVEL\n"
                        "surfaces.pit.skidmark=0\n",
                        &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(track->GetSurfaceTypeCount(), 2);
  const RSurfaceType *s = track->GetSurfaceType(0);
  EXPECT_EQ(s->type, RSurfaceType::ROAD);
  EXPECT_STREQ(s->name.GetCString(), "asphalt");
  EXPECT_EQ(s->index, 0);
  EXPECT_EQ(s->subtype, 3);
  EXPECT_FLOAT_EQ(s->gripFactor, 0.9f);
  EXPECT_FLOAT_EQ(s->rollingResistanceFactor, 1.5f);
  EXPECT_FLOAT_EQ(s->gripDeclineDriveline, 0.1f);
  EXPECT_FLOAT_EQ(s->viscosity, 2);
  EXPECT_FLOAT_EQ(s->roadNoise, 0.3f);
  EXPECT_FLOAT_EQ(s->steerNoise, 0.4f);
  // The key gave one number, which sets the first component only; the other two stay at 1.
  EXPECT_FLOAT_EQ(s->dustColor[0], 0.5f);
  EXPECT_FLOAT_EQ(s->dustColor[1], 1);
  EXPECT_FLOAT_EQ(s->dustColor[2], 1);
  // The skid keys are positive and their flags negative: skid_sound=0 sets NO_SKID_SOUND, and a
  // key left out sets nothing, so asphalt has no NO_SKID_MARKS.
  EXPECT_EQ(s->flags, RSurfaceType::NO_SKID_SOUND | RSurfaceType::FORBIDDEN);
  const RSurfaceType *pit = track->GetSurfaceType(1);
  EXPECT_EQ(pit->type, RSurfaceType::GRAVEL);
  EXPECT_EQ(pit->index, 1);
  EXPECT_EQ(pit->flags, RSurfaceType::NO_SKID_MARKS);
  // Pit names no grip, so it has the default 1 and not the 0.9 of the type before it.
  EXPECT_FLOAT_EQ(pit->gripFactor, 1);
  // A flat track has no materials for the patterns.
  EXPECT_TRUE(problems.contains("No surfaces found that match pattern ''")) << problems.all();
}

TEST_F(SurfaceTypeTest, AnUnknownOrMissingTypeFailsTheLoad) {
  struct Case {
    const char *special, *warning;
  } cases[] = {
      {"surfaces.lava.type=Lava\n", "type 'lava' not recognized"},
      {"surfaces.lava.grip_factor=1\n", "type '' not recognized"},
  };
  // A missing type is read as an empty name and fails in the same way as an unknown one. Even
  // after a failure the table holds one road, so type 0 can still be asked for.
  for (const Case &c : cases) {
    Problems problems;
    bool ok = true;
    auto track = Surfaces(c.special, &ok);
    EXPECT_FALSE(ok) << c.special;
    ASSERT_EQ(track->GetSurfaceTypeCount(), 1) << c.special;
    EXPECT_EQ(track->GetSurfaceType(0)->type, RSurfaceType::ROAD);
    EXPECT_TRUE(problems.contains(c.warning)) << problems.all();
  }
}

TEST_F(SurfaceTypeTest, RoadNoiseOctaves) {
  Problems problems;
  bool ok = false;
  auto track = Surfaces("surfaces.s.type=road\n"
                        "surfaces.s.road_noise_frequency=0.1 0.2 0\n"
                        "surfaces.s.road_noise_amplitude=1 0 0\n"
                        "surfaces.s.road_noise_threshold=0.5 0.6\n"
                        "surfaces.quiet.type=road\n",
                        &ok);
  ASSERT_EQ(track->GetSurfaceTypeCount(), 2);
  const RRoadNoise &noise = track->GetSurfaceType(0)->noise;
  // A 0 ends each list: the frequencies 0.1 and 0.2 make two octaves, while the amplitudes stop
  // after the single 1. The counts 2 and 1 differ, hence the warning below, and the octaves follow
  // the frequencies.
  EXPECT_EQ(noise.octaves, 2);
  EXPECT_FLOAT_EQ(noise.frequency[1], 0.2f);
  EXPECT_FLOAT_EQ(noise.amplitude[0], 1);
  EXPECT_FLOAT_EQ(noise.threshold[1], 0.6f);
  EXPECT_FLOAT_EQ(noise.threshold[2], 0);
  EXPECT_TRUE(problems.contains("Surfacetype 0 road_noise_frequency and road_noise_amplitude don't "
                                "have the same parameter count."))
      << problems.all();
  EXPECT_EQ(track->GetSurfaceType(1)->noise.octaves, RRoadNoise::MAX_OCTAVES);

  // The generator the wheels evaluate carries the same octaves.
  const RPerlin2D &g = noise.generator;
  EXPECT_EQ(g.mode, 1);
  EXPECT_EQ(g.GetOctaves(), 2);
  EXPECT_FLOAT_EQ(g.GetFrequency(1), 0.2f);
  EXPECT_FLOAT_EQ(g.amplitude[1], 0); // the amplitude list stopped at its 0
  EXPECT_FLOAT_EQ(g.threshold[0], 0.5f);
  float expected = 0;
  // Only the first octave adds to the sum, as the second has amplitude 0. Its noise is taken at
  // (0.6, 0.375) and drawn towards zero by the threshold 0.5: 0.7 would give 0.2, -0.7 would give
  // -0.2, and anything between -0.5 and 0.5 gives 0.
  const float n = RPerlin2D::Noise(0.1f * 40 * 0.15f, 0.1f * 25 * 0.15f);
  if (n > 0.5f) expected = n - 0.5f;
  if (n < -0.5f) expected = n + 0.5f;
  EXPECT_FLOAT_EQ(g.Evaluate(40, 25), expected);
}

TEST_F(SurfaceTypeTest, NoSurfacesGiveOneDefaultRoadAndTheTableStopsAtItsLimit) {
  Problems problems;
  bool ok = false;
  auto none = Surfaces("", &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(none->GetSurfaceTypeCount(), 1);
  EXPECT_EQ(none->GetSurfaceType(0)->type, RSurfaceType::ROAD);

  std::string many;
  // Two types more than the table holds: the surplus is dropped with a message, and the load still
  // succeeds.
  for (int i = 0; i < RTrack::MAX_SURFACE + 2; i++)
    many += "surfaces.s" + std::to_string(i) + ".type=mud\n";
  auto full = Surfaces(many, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(full->GetSurfaceTypeCount(), RTrack::MAX_SURFACE);
  EXPECT_TRUE(problems.contains("RTrack:LoadSurfaceTypes(); max (50) reached")) << problems.all();
}

using OvalSurfaceTest = ttest::OvalGroundTest;

TEST_F(OvalSurfaceTest, PatternsAttachTypesToMaterialsAndALaterMatchWins) {
  ASSERT_TRUE(track_.LoadSurfaceTypes());
  EXPECT_STREQ(ground_.GetMaterial(0)->surface->name.GetCString(), "road");
  EXPECT_STREQ(ground_.GetMaterial(1)->surface->name.GetCString(), "grass");

  EditTrack("oval", "special.ini", {{"surfaces.all.type", "snow"}, {"surfaces.all.pattern", "*"}});
  RTrackVRML again;
  again.SetName("oval");
  // The base class's Load reads the tables without the models, so the ground is added by hand
  // below. That has to come before LoadSurfaceTypes, which attaches types to the materials of the
  // nodes it finds.
  ASSERT_TRUE(again.RTrack::Load());
  RTrackNode node;
  node.flags = RTrackNode::SURFACE;
  node.model = &ground_;
  ASSERT_TRUE(again.AddNodes(node));
  ASSERT_TRUE(again.LoadSurfaceTypes());
  EXPECT_EQ(ground_.GetMaterial(0)->surface->type, RSurfaceType::SNOW);
  EXPECT_EQ(ground_.GetMaterial(1)->surface->type, RSurfaceType::SNOW);
  // Loading again frees the old types; no material may keep one.
  ASSERT_TRUE(again.LoadSurfaceTypes());
  // Pointers are compared because a type's value would not tell the new table from the freed one.
  // The "all" type is the last in the table.
  EXPECT_EQ(ground_.GetMaterial(1)->surface, again.GetSurfaceType(again.GetSurfaceTypeCount() - 1));
}

} // namespace
