// The track's sound sources in the engine: the oval with a source in its
// special.ini, heard through the audio manager from the moment the track
// comes to the scene, as the helicopter camera flies into and out of its
// radius; what plays is read from OpenAL's own sources.
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/manager/tests/soundtest.h"
#include "engine/core/rsmd.h"
#include "engine/testing/ralsources.h"
#include "engine/track/rtrack.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qinfo.h"

#include <vector>

namespace {

using mtest::EngineManagerTest;

const DVector3 SOURCE(30.5f, 2.25f, -40.75f);
constexpr float RADIUS = 20;
// A channel's volume is whole 255ths of full, played as 256ths.
constexpr float VOLUME_STEP = 1.0f / 256;

class TrackAudioTest : public EngineManagerTest {
protected:
  // The engine with sound on the oval, whose special.ini has one source of
  // a sample in the track's folder; the clock runs, the helicopter camera
  // looks.
  void StartOnOval() {
    stest::WriteWav(*host_, "data/tracks/oval/brook.wav", 22050, 2205);
    {
      QInfo special(host_->Path("data/tracks/oval/special.ini").c_str());
      special.SetInt("audio.count", 1);
      special.SetString("audio.source0.sample", "brook.wav");
      special.SetString("audio.source0.pos", "30.5 2.25 -40.75");
      special.SetFloat("audio.source0.radius", RADIUS);
    }
    host_->WriteSettings("audio.enable=1\n");
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    ASSERT_EQ(m_->GetTrack()->GetTrackAudioCount(), 1);
    m_->Pause(true);
    m_->Pause(false);
    m_->scene->SetCamMode(RScene::CAM_HELI, -1, 0);
  }
  // A few frames with the camera there.
  void LookFrom(const DVector3 &camera) {
    m_->scene->heliSpring->position = camera;
    host_->RunFor(30);
  }

  RManager *m_ = nullptr;
};

TEST_F(TrackAudioTest, ASourcePlaysInsideItsRadiusLouderTowardsItsCentreAndSilentOutside) {
  StartOnOval();
  struct Case {
    const char *where;
    DVector3 camera;
    bool started;
    float gain;
  } cases[] = {
      {"far away: never started", SOURCE + DVector3(0, 0, 100), false, 0},
      {"half way in", SOURCE + DVector3(10, 0, 0), true, 191 * VOLUME_STEP},
      {"further in", SOURCE + DVector3(0, 5, 0), true, 239 * VOLUME_STEP},
      {"at the centre", SOURCE, true, 255 * VOLUME_STEP},
      {"left again: silent, still playing", SOURCE + DVector3(0, 0, 30), true, 0},
      {"back in: the same voice", SOURCE + DVector3(0, 0, -15), true, 111 * VOLUME_STEP},
  };
  unsigned voice = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.where);
    LookFrom(c.camera);
    const std::vector<RALSource> heard = RALSourcesAt(SOURCE);
    if (!c.started) {
      EXPECT_TRUE(heard.empty());
      continue;
    }
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(heard[0].playing);
    EXPECT_NEAR(heard[0].gain, c.gain, VOLUME_STEP / 2);
    if (voice == 0) voice = heard[0].id;
    EXPECT_EQ(heard[0].id, voice) << "not started again";
  }

  // The next track takes the place of this one: its sources go quiet with it.
  ASSERT_TRUE(m_->LoadTrack("strip", nullptr));
  host_->RunFor(30);
  for (const RALSource &s : RALSourcesAt(SOURCE)) EXPECT_FALSE(s.playing);
}

} // namespace
