/*
 * Exercises a keyframed camera: its fixed key capacity, sorting on a plain or cyclic time axis,
 * spline evaluation, and saving to and loading from a QInfo file. Set stores keys and Times reads
 * them back in stored order, so one comparison shows both the sorting and which keys were kept.
 * Evaluation goes through GetKeyFrameAt, whose time is an offset from the first stored key and not
 * a key's own t. Warnings are checked through a MessageCapture that is alive while the call runs.
 */
#include "kzm/math/danimatedcamera.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using Cam = DAnimatedCamera;
using vtest::MessageCapture;
using vtest::TempDir;

// Derives y = 2x and z = 3x and fixes the angles at 10, 20, 30, so x alone identifies a key: x =
// 1.25 must come back with z = 3.75.
void Set(Cam &c, float t, float x = 0, float fov = 60) {
  float key[Cam::KF_SIZE] = {t, x, 2 * x, 3 * x, 10, 20, 30, fov};
  c.SetKeyFrame(key);
}

std::vector<float> Times(Cam &c) {
  std::vector<float> v;
  for (int i = 0; i < c.count; i++) v.push_back(c.GetKeyFrame(i)[Cam::KF_T]);
  return v;
}

TEST(DAnimatedCamera, CapacityOverwriteAndRemove) {
  MessageCapture cap;
  Cam c(2);
  Set(c, 5, 1);
  Set(c, 10, 2);
  Set(c, 5, 7); // same t: overwritten
  EXPECT_EQ(c.count, 2);
  EXPECT_EQ(c.GetKeyFrame(0)[Cam::KF_X], 7);
  EXPECT_EQ(cap.count(), 0u);
  // Both slots are taken and 7 matches no stored t, so the key is refused with a message and 5 and
  // 10 stay as they were.
  Set(c, 7);
  EXPECT_TRUE(cap.contains("DAnimatedCamera:SetKeyFrame() out of keyframe space"));
  EXPECT_EQ(Times(c), (std::vector<float>{5, 10}));
  EXPECT_EQ(c.FindKeyFrame(10), 1);
  EXPECT_EQ(c.FindKeyFrame(7), -1);
  EXPECT_EQ(c.GetKeyFrame(2), nullptr);
  EXPECT_EQ(c.GetKeyFrame(-1), nullptr);

  cap.clear();
  // With two keys left the count is 2, one past the last valid index; the call must report it and
  // remove nothing.
  c.RemoveKeyFrame(c.count);
  EXPECT_EQ(cap.all(), "DAnimatedCamera::RemoveKeyFrame(2) out of range 0..1\n");
  c.RemoveKeyFrame(0);
  EXPECT_EQ(Times(c), (std::vector<float>{10}));
  c.Clear();
  EXPECT_EQ(c.count, 0);
  // With no keys the minimum and maximum are reversed sentinels, while start and end time fall
  // back to 0.
  EXPECT_EQ(c.GetMinTime(), 999999);
  EXPECT_EQ(c.GetMaxTime(), -999999);
  EXPECT_EQ(c.GetStartTime(), 0);
  EXPECT_EQ(c.GetEndTime(), 0);
}

TEST(DAnimatedCamera, OrderDurationAndRange) {
  Cam c(10);
  Set(c, 30);
  Set(c, 10);
  Set(c, 20);
  EXPECT_EQ(Times(c), (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(c.GetDuration(), 20);
  EXPECT_TRUE(c.IsInRange(25));
  EXPECT_FALSE(c.IsInRange(31));
  EXPECT_FALSE(c.IsInRange(9));

  Cam cyc(10);
  cyc.SetCyclic(1000);
  Set(cyc, 900, 1);
  Set(cyc, 100, 3);
  // 100 and 900 lie 800 apart, more than half of the 1000 period, so the key at 100 counts as
  // 1100. That puts 900 first and makes the duration 200.
  EXPECT_EQ(Times(cyc), (std::vector<float>{900, 100}));
  EXPECT_EQ(cyc.GetDuration(), 200);
  EXPECT_TRUE(cyc.IsInRange(50)); // 50 + 1000 lies in 900..1100
  EXPECT_TRUE(cyc.IsInRange(950));
  // Neither 150 nor 150 + 1000 = 1150 falls within 900..1100.
  EXPECT_FALSE(cyc.IsInRange(150));
  // Minimum and maximum compare the raw key times, so they ignore the cyclic order.
  EXPECT_EQ(cyc.GetMinTime(), 100);
  EXPECT_EQ(cyc.GetMaxTime(), 900);
  // The splines run from offset 0 (at 900) to 200 (at 100).
  float out[Cam::KF_SIZE];
  cyc.GetKeyFrameAt(200, out);
  EXPECT_FLOAT_EQ(out[Cam::KF_X], 3);
  cyc.GetKeyFrameAt(0, out);
  EXPECT_FLOAT_EQ(out[Cam::KF_X], 1);
  EXPECT_FLOAT_EQ(out[Cam::KF_Z], 3);
  EXPECT_FLOAT_EQ(out[Cam::KF_YAW], 10);
  EXPECT_FLOAT_EQ(out[Cam::KF_PITCH], 20);
  EXPECT_FLOAT_EQ(out[Cam::KF_ROLL], 30);
  EXPECT_FLOAT_EQ(out[Cam::KF_FOV], 60);
}

TEST(DAnimatedCamera, CyclicOrderTable) {
  struct Case {
    std::vector<float> set, want;
  } cases[] = {
      {{0, 300, 200, 100}, {0, 100, 200, 300}},
      {{100, 900, 950}, {900, 950, 100}}, // farthest pair 100, 900 wraps: start at 900
      {{500, 0}, {0, 500}},               // half the period: no wrap
      {{700, 200, 400}, {200, 400, 700}},
      {{980, 20, 600, 300}, {600, 300, 980, 20}}, // farthest pair 20, 600 (420 round)
  };
  for (const Case &c : cases) {
    Cam cam(10);
    cam.SetCyclic(1000);
    // Keys go in one by one in the listed order; only the order after the last insertion is
    // compared.
    for (float t : c.set) Set(cam, t);
    EXPECT_EQ(Times(cam), c.want);
  }
}

TEST(DAnimatedCamera, SelfTestListsSortedKeys) {
  MessageCapture cap;
  Cam c(10);
  c.SelfTest();
  EXPECT_EQ(cap.all(), "DAnimatedCamera::SelfTest\nPresort: 4 keyframes\nkf[0]: t=0.00\n"
                       "kf[1]: t=100.00\nkf[2]: t=200.00\nkf[3]: t=300.00\n");
}

TEST(DAnimatedCamera, InterpolationThroughTheKeys) {
  Cam c(10);
  // The -1 fill makes any write by the evaluation visible.
  float none[Cam::KF_SIZE] = {-1, -1, -1, -1, -1, -1, -1, -1};
  c.GetKeyFrameAt(5, none); // no keyframes: untouched
  EXPECT_EQ(none[0], -1);
  Set(c, 50, 4, 45);
  float out[Cam::KF_SIZE];
  // A single key gives its values at whatever time is asked, but KF_T returns the requested 12 and
  // not the key's 50.
  c.GetKeyFrameAt(12, out);
  EXPECT_EQ(out[Cam::KF_T], 12);
  EXPECT_EQ(out[Cam::KF_X], 4);
  EXPECT_EQ(out[Cam::KF_FOV], 45);
  EXPECT_EQ(c.GetDuration(), 0);
  // One key spans no time, so even its own t is out of range.
  EXPECT_FALSE(c.IsInRange(50));

  Set(c, 60, 14, 55);
  Set(c, 80, 14, 55);
  for (int i = 0; i < 3; i++) {
    float *k = c.GetKeyFrame(i);
    // Subtracting the first key's t of 50 turns key times 50, 60, 80 into offsets 0, 10, 30.
    c.GetKeyFrameAt(k[Cam::KF_T] - 50, out); // through every key exactly
    EXPECT_FLOAT_EQ(out[Cam::KF_X], k[Cam::KF_X]);
    EXPECT_FLOAT_EQ(out[Cam::KF_Y], k[Cam::KF_Y]);
    EXPECT_FLOAT_EQ(out[Cam::KF_FOV], k[Cam::KF_FOV]);
  }
  c.GetKeyFrameAt(5, out);
  EXPECT_GT(out[Cam::KF_X], 4);
  EXPECT_LT(out[Cam::KF_X], 14);
  // A change drops the cached splines: the new key is seen at once.
  Set(c, 60, 100, 55);
  // Offset 10 is key time 60, the one just overwritten with x = 100.
  c.GetKeyFrameAt(10, out);
  EXPECT_FLOAT_EQ(out[Cam::KF_X], 100);
}

TEST(DAnimatedCamera, SaveLoadAndHostileCounts) {
  TempDir dir;
  std::string file = dir.file("cams.ini");
  {
    QInfo info(file.c_str());
    Cam c(10);
    Set(c, 3.5f, 1.25f, 50);
    // Set second but earlier in time, so it is saved as keyframe0 and the 3.5 key as keyframe1.
    Set(c, 1.5f, -2, 70);
    c.Save(&info, "cam0");
    EXPECT_EQ(info.GetInt("cam0.count", -1), 2);
    EXPECT_FLOAT_EQ(info.GetFloat("cam0.keyframe1.x", 0), 1.25f);
    EXPECT_FLOAT_EQ(info.GetFloat("cam0.keyframe0.fov", 0), 70);
    EXPECT_FLOAT_EQ(info.GetFloat("cam0.keyframe0.yaw", 0), 10);
    ASSERT_TRUE(info.Write(file.c_str()));
  }
  // A fresh QInfo reads the written file, so the values below have been through the text form.
  QInfo info(file.c_str());
  Cam back(10);
  back.Load(&info, "cam0");
  ASSERT_EQ(back.count, 2);
  EXPECT_EQ(back.GetKeyFrame(0)[Cam::KF_T], 1.5f);
  EXPECT_EQ(back.GetKeyFrame(1)[Cam::KF_Z], 3.75f);
  EXPECT_EQ(back.GetKeyFrame(1)[Cam::KF_ROLL], 30);

  struct Case {
    int count, want;
    bool warned;
  } cases[] = {{12, 10, true}, {-3, 0, false}, {0, 0, false}, {10, 10, false}};
  for (const Case &k : cases) {
    // Twelve keys are present in every case, so the count entry alone decides how many are loaded
    // into the ten slots: 12 is capped with a warning, -3 becomes 0 silently.
    info.SetInt("big.count", k.count);
    for (int i = 0; i < 12; i++)
      info.SetFloat(("big.keyframe" + std::to_string(i) + ".t").c_str(), float(11 - i));
    MessageCapture cap;
    Cam c(10);
    c.Load(&info, "big");
    EXPECT_EQ(c.count, k.want) << k.count;
    EXPECT_EQ(
        cap.contains("DAnimatedCamera:Load(); more keyframes in file than allocated; capping"),
        k.warned);
    if (k.want == 10) {
      EXPECT_EQ(c.GetKeyFrame(0)[Cam::KF_T], 2); // keyframes 0..9 (t 11..2), sorted
      EXPECT_EQ(c.GetKeyFrame(9)[Cam::KF_T], 11);
    }
  }
}

TEST(DAnimatedCamera, HostileValuesLoadAndEvaluate) {
  // Values a damaged or hand-edited file may hold; none may crash or hang.
  const char *cases[] = {
      "cam.count=3\ncam.keyframe0.t=nan\ncam.keyframe1.t=inf\ncam.keyframe2.t=-inf\n",
      "cam.count=2\ncam.keyframe0.t=5\ncam.keyframe1.t=5\ncam.keyframe1.x=1e39\n",
      "cam.count=2147483647\n",
      "cam.count=-2147483648\n",
      "cam.count=1/0\ncam.keyframe0.t=x\n",
      "cam.count=4\ncam.keyframe3.t=-1e30\ncam.keyframe3.fov=nan\n",
  };
  TempDir dir;
  for (const char *text : cases) {
    SCOPED_TRACE(text);
    std::string file = dir.file("hostile.ini");
    vtest::WriteFileBytes(file, text);
    QInfo info(file.c_str());
    for (bool cyclic : {false, true}) {
      MessageCapture cap;
      Cam c(10);
      if (cyclic) c.SetCyclic(100);
      c.Load(&info, "cam");
      EXPECT_GE(c.count, 0);
      EXPECT_LE(c.count, 10);
      float out[Cam::KF_SIZE] = {};
      // The results are not compared; the calls only have to return for whatever keys the text
      // produced.
      for (float t : {0.0f, 3.0f, 1e6f}) c.GetKeyFrameAt(t, out);
      c.GetDuration();
      c.IsInRange(1);
    }
  }
}

} // namespace
