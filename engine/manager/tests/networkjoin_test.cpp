// What the manager hands the network for a car that joins a session: the
// loaded track's spline lines, the grid slot's driver record, the initial
// camera and the state file.
#include "engine/car/rcar.h"
#include "engine/core/rtime.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/network/rnetworkhooks.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"

#include <gtest/gtest.h>

namespace {

using mtest::EngineManagerTest;

class NetworkJoinTest : public EngineManagerTest {};

TEST_F(NetworkJoinTest, AJoiningCarReachesTheTrackDriverRecordCameraAndStateFile) {
  host_->WriteSettings("limits.max_sim_time_per_frame=200\ncamera.initial_mode=2\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  ASSERT_TRUE(vkHasNetworkHooks());
  RNetworkHooks &h = vkNetworkHooks();

  // No track yet: no lines.
  DVector3 left, right;
  EXPECT_EQ(h.TrackLineCount(), 0);
  EXPECT_FALSE(h.TrackLineEnds(0, &left, &right));
  ASSERT_TRUE(m->LoadTrack("oval", nullptr));
  const RSplineRep *lines = m->GetTrack()->GetSplineRep();
  ASSERT_GE(lines->GetLineCount(), 2);
  EXPECT_EQ(h.TrackLineCount(), lines->GetLineCount());
  const int last = lines->GetLineCount() - 1;
  ASSERT_TRUE(h.TrackLineEnds(last, &left, &right));
  EXPECT_EQ(left, lines->GetLine(last)->cp0);
  EXPECT_EQ(right, lines->GetLine(last)->cp1);
  EXPECT_FALSE(h.TrackLineEnds(last + 1, &left, &right));
  EXPECT_FALSE(h.TrackLineEnds(-1, &left, &right));

  // The slot's record takes the driver, the track, the customer id and the
  // car; the car refers back to it. Slots outside the table change nothing.
  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  h.BindDriver(3, car, "Ann Lee/..", "c9");
  RDriverProfile *profile = m->driverProfiles[3];
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->name, qstring("Ann Lee/.."));
  EXPECT_EQ(profile->profileName, qstring("AnnLee")); // a folder name whatever the network said
  EXPECT_EQ(profile->trackKey, qstring("oval"));
  EXPECT_EQ(profile->carText, qstring("c9"));
  EXPECT_EQ(profile->car, car);
  EXPECT_EQ(car->ownerRecord, profile);
  h.BindDriver(RManager::DRIVER_PROFILES, car, "Bo", "");
  h.BindDriver(-1, car, "Bo", "");
  EXPECT_EQ(car->ownerRecord, profile);
  profile->car = nullptr;
  delete car;

  // The initial camera mode comes from the settings.
  m->scene->SetCamMode(4, -1, 0);
  h.SetInitialCamera();
  EXPECT_EQ(m->scene->GetCamMode(), 2);

  // The state file in the working folder.
  m->time->AddSimTime(1234 - m->time->GetSimTime());
  m->SaveState();
  m->time->AddSimTime(5 - m->time->GetSimTime());
  h.LoadState();
  EXPECT_EQ(m->time->GetSimTime(), 1234);
}

} // namespace
