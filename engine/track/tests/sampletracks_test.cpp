// The shipped sample tracks as the engine meets them: the oval loads with
// the shipped settings and reports nothing; its spline lines, timing lines,
// grid and cameras are what a race needs, and its ground model lies where
// the spline lines say the road is. The strip runs point to point. The
// broken variants of the oval differ in the one thing they break.
#include "engine/car/rphysmatmgr.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackvrml.h"
#include "engine/testing/tracktest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/toolkit/pcrossingline.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfoiterator.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldscene.h"

#include <filesystem>

#include <cmath>

namespace {

using ttest::Problems;

using ShippedTrackTest = ttest::ShippedHostTest;

TEST_F(ShippedTrackTest, TheOvalLoadsWithoutAProblem) {
  ASSERT_TRUE(qlog_last_open("QLOG_LAST.txt"));
  Problems problems;
  RTrack track;
  track.SetName("oval");
  ASSERT_TRUE(track.Load());
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  EXPECT_FALSE(qlog_last_written());
  qlog_last_close();

  EXPECT_STREQ(track.name.GetCString(), "Oval");
  EXPECT_STREQ(track.id.GetCString(), "oval");
  RSplineRep *rep = track.GetSplineRep();
  EXPECT_EQ(rep->GetLineCount(), 121); // 120 segments and the first line again
  EXPECT_NEAR(track.GetTrackLength(), 1002, 2);
  EXPECT_EQ(track.GetTimeLineCount(), 3);
  EXPECT_EQ(track.GetGridCount(), 50); // as many as special.ini holds
  EXPECT_EQ(track.GetTrackCamCount(), 2);
  EXPECT_EQ(track.GetFinishLine(), 0);
  QInfoIterator surfaces(track.GetSpecialSettings(), "surfaces");
  qstring surface;
  std::vector<std::string> names;
  while (surfaces.GetNext(surface)) names.push_back(surface.GetCString());
  EXPECT_EQ(names, (std::vector<std::string>{"surfaces.road", "surfaces.grass"}));

  // Half a lap on is the middle of the far straight, and the road is 10 m wide.
  DVector3 p, back;
  ASSERT_TRUE(track.GetSplinePosition(track.GetTrackLength() / 2, &p, &back, 0.5f));
  EXPECT_NEAR(p.x, 0, 0.5);
  EXPECT_NEAR(p.z, 80, 0.01);
  EXPECT_NEAR(rep->GetLine(60)->cp0.DistanceTo(rep->GetLine(60)->cp1), 10, 1e-3);

  // The grid stands on the road behind the start line, two abreast, each
  // place further back than the one before and facing along the road; no
  // two coupes (4.3 x 1.76 m) overlap. The first rows leave the grid across
  // the start line.
  PCrossingLine *start = track.GetTimeLine(0);
  float lastBack = 0;
  for (int i = 0; i < track.GetGridCount(); i++) {
    SCOPED_TRACE(i);
    const RTrackPosition &g = track.GetGridPos(i);
    const RSplineLine *nearest = nullptr;
    float best = 1e30f;
    for (int j = 0; j < rep->GetLineCount(); j++) {
      const RSplineLine *l = rep->GetLine(j);
      const float d = g.from.DistanceTo((l->cp0 + l->cp1) * 0.5f);
      if (d < best) {
        best = d;
        nearest = l;
      }
    }
    ASSERT_NE(nearest, nullptr);
    DVector3 across = nearest->cp1 - nearest->cp0;
    const float width = across.Length();
    across = across * (1 / width);
    const float u = (g.from - nearest->cp0).Dot(across) / width;
    EXPECT_NEAR(std::fabs(u - 0.5f), 0.25f, 0.03f) << "2.5 m off the middle";
    DVector3 ahead = g.to - g.from;
    ahead.Normalize();
    EXPECT_LT(std::fabs(ahead.Dot(across)), 0.1f) << "along the road";
    DVector3 up;
    up.Cross(ahead, across);
    EXPECT_LT(up.y, 0) << "facing the way the lap runs";
    const float back = track.GetTrackLength() - nearest->distance;
    EXPECT_GT(back, lastBack - 4) << "behind the place before";
    EXPECT_LT(back, track.GetTrackLength() / 2);
    lastBack = back;
    for (int j = 0; j < i; j++) EXPECT_GT(g.from.DistanceTo(track.GetGridPos(j).from), 5.5f) << j;
    if (i < 4) {
      EXPECT_TRUE(start->IsCrossed(g.from, DVector3(2, g.from.y, g.from.z)));
    }
  }
  // Every timing line runs across the road at its spline line.
  for (int i = 0; i < track.GetTimeLineCount(); i++) {
    const PCrossingLine *l = track.GetTimeLine(i);
    EXPECT_NEAR(l->a.DistanceTo(l->b), 50, 1e-3) << i;
  }
  for (int i = 0; i < track.GetTrackCamCount(); i++) {
    EXPECT_GT(track.GetTrackCam(i)->radius, 100) << i;
    EXPECT_FLOAT_EQ(track.GetTrackCam(i)->zoomClose, 20) << i;
  }
}

// The road's faces carry the asphalt group of the physics materials, which
// the cars' contacts with the track take (not the track body's own group).
TEST_F(ShippedTrackTest, TheOvalsRoadCollidesAsAsphalt) {
  ASSERT_TRUE(RTestHost::LoadTrack("oval"));
  auto *track = static_cast<RTrackVRML *>(RTestHost::GetTrack());
  ASSERT_NE(track->GetTrackBody(), nullptr);
  const NewtonCollision *tree = NewtonBodyGetCollision(track->GetTrackBody()->GetBody());
  const DVector3 p = track->GetGridPos(0).from;
  const float p0[3] = {p.x, p.y + 5, p.z}, p1[3] = {p.x, p.y - 5, p.z};
  float normal[3];
  int attribute = -1;
  ASSERT_LT(NewtonTreeCollisionRayCast(tree, p0, p1, normal, &attribute), 1.0f);
  EXPECT_NE(attribute, 0);
  EXPECT_EQ(attribute, RCTX->materials->FindMaterial("asphalt"));
}

TEST_F(ShippedTrackTest, TheOvalsGroundIsWhereItsSplineLinesAre) {
  RTrack track;
  track.SetName("oval");
  ASSERT_TRUE(track.Load());
  QInfo geometry("data/tracks/oval/geometry.ini");
  EXPECT_STREQ(geometry.GetStringTemp("objects.ground.file", ""), "ground.dof");
  EXPECT_EQ(geometry.GetInt("objects.ground.flags", 0), 6);

  Problems problems;
  QFile file("data/tracks/oval/ground.dof");
  DGeode ground;
  ASSERT_TRUE(ground.ImportDOF(&file));
  // The materials' shaders come with the track's shader file, which the
  // track's geometry loads; read alone the model reports only that.
  EXPECT_EQ(problems.count(), 2u) << problems.all();
  EXPECT_TRUE(problems.contains("No shader found for material 'road'"));
  EXPECT_TRUE(problems.contains("No shader found for material 'grass'"));
  ASSERT_EQ(ground.GetMaterialCount(), 2);
  EXPECT_STREQ(ground.GetMaterial(0)->GetName(), "road");
  EXPECT_STREQ(ground.GetMaterial(1)->GetName(), "grass");
  ASSERT_EQ(ground.GetGeobCount(), 2);
  // The road's points are the spline lines' points, left then right.
  const DGeob *road = ground.GetGeob(0);
  RSplineRep *rep = track.GetSplineRep();
  ASSERT_EQ(road->GetVertexCount(), 2 * rep->GetLineCount());
  for (int i = 0; i < rep->GetLineCount(); i++) {
    const float *l = &road->positions[size_t(6 * i)];
    EXPECT_EQ(DVector3(l[0], l[1], l[2]), rep->GetLine(i)->cp0) << i;
    EXPECT_EQ(DVector3(l[3], l[4], l[5]), rep->GetLine(i)->cp1) << i;
  }
  // Both meshes face up, and no triangle is degenerate.
  for (int g = 0; g < ground.GetGeobCount(); g++) {
    const DGeob *geob = ground.GetGeob(g);
    EXPECT_EQ(geob->burstMtlID[0], g);
    for (int t = 0; t < geob->GetIndexCount(); t += 3) {
      DVector3 c[3];
      for (int k = 0; k < 3; k++) {
        const float *v = &geob->positions[size_t(3 * geob->indices[size_t(t + k)])];
        c[k].Set(v[0], v[1], v[2]);
      }
      DVector3 n;
      n.Cross(c[1] - c[0], c[2] - c[0]);
      EXPECT_GT(n.y, 0.01f) << "geob " << g << " triangle " << t / 3;
    }
  }
}

TEST_F(ShippedTrackTest, TheStripRunsFromStartToFinish) {
  Problems problems;
  RTrack track;
  track.SetName("strip");
  ASSERT_TRUE(track.Load());
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  EXPECT_TRUE(track.flags & RTrack::POINT_TO_POINT);
  EXPECT_TRUE(track.GetSplineRep()->IsPointToPoint());
  EXPECT_FLOAT_EQ(track.GetTrackLength(), 300);
  EXPECT_EQ(track.GetFinishLine(), 1);
  EXPECT_STREQ(track.GetTimeLine(1)->name.GetCString(), "finish");
  EXPECT_NEAR(track.GetTimeLine(1)->a.x, 300, 1e-3);
}

class BrokenOvalTest : public ttest::TrackTest {};

TEST_F(BrokenOvalTest, EachVariantBreaksOneThing) {
  MakeBrokenOval(ttest::NO_TIMELINE);
  auto noTimeline = Load(ttest::NO_TIMELINE);
  EXPECT_EQ(noTimeline->GetTimeLineCount(), 0);
  EXPECT_EQ(noTimeline->GetSplineRep()->GetLineCount(), 121);

  MakeBrokenOval(ttest::BAD_SURFACE);
  auto badSurface = Load(ttest::BAD_SURFACE);
  ASSERT_NE(badSurface->GetSpecialSettings(), nullptr);
  EXPECT_STREQ(badSurface->GetSpecialSettings()->GetStringTemp("surfaces.grass.type", ""), "lava");
  EXPECT_EQ(badSurface->GetTimeLineCount(), 3);

  MakeBrokenOval(ttest::NO_GEOMETRY);
  bool ok = false;
  auto noGeometry = Load(ttest::NO_GEOMETRY, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::exists(TrackDir(ttest::NO_GEOMETRY) + "/geometry.ini"));
  EXPECT_FALSE(std::filesystem::exists(TrackDir(ttest::NO_GEOMETRY) + "/ground.dof"));
}

} // namespace
