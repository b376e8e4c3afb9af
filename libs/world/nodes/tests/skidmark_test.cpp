// Skid marks: strip bookkeeping, skids.bin against bytes written out by hand
// and damaged copies of them, and the marks drawn with pixels read back.
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dtexture.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "world/nodes/tests/effecttest.h"
#include "world/nodes/worldskidmarknode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using effecttest::SHADERS;

class SkidmarkTest : public effecttest::EffectTest {
protected:
  // A node with the given fx.* settings, made in the working folder.
  std::unique_ptr<WorldSkidmarkNode> Make(int buffer, int enable = 1, int save = 1) {
    QInfo info(dir_.file("fx.ini").c_str(), QInfo::NO_WARN_MISSING);
    info.SetInt("fx.skid_mark_buffer", buffer);
    info.SetInt("fx.skid_mark_enable", enable);
    info.SetInt("fx.skid_mark_save", save);
    auto n = std::make_unique<WorldSkidmarkNode>(scene_.get(), "skidmark");
    n->LoadSettings(&info, "fx", SHADERS.c_str());
    return n;
  }

  vtest::TempDir dir_{true};
};

TEST_F(SkidmarkTest, StripsFillCloseAndSkipShortSteps) {
  auto n = Make(4);
  ASSERT_NE(n->GetShader(), nullptr) << "made by the settings";
  EXPECT_STREQ(n->GetShader()->name.GetCString(), "skidmark");
  EXPECT_EQ(n->GetShader()->layers[0].layerFlags & 0x190u, 0x180u)
      << "no depth writes; 0x80 and 0x100 set";
  EXPECT_NE(n->GetShader()->vertexShader, 0);
  int s = n->AddMarkPoint(-1, {0, 0, 0}, 1, 2);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(n->GetPointCount(s), 1) << "the first position only fixes the start";
  EXPECT_TRUE(n->IsOpen(s));

  struct Step {
    float x, intensity;
    int count;
  } steps[] = {
      {0.2f, 1, 1},                                    // squared step 0.04: too short
      {0.3f, 1, 2},                                    // 0.09: a mark point
      {0.6f, 0, 2},                                    // no intensity: nothing stored
      {0.6f, -1, 2}, {0.6f, 0.5f, 3}, {0.9f, 0.7f, 4}, // full now: three mark points
  };
  for (const Step &st : steps) {
    EXPECT_EQ(n->AddMarkPoint(s, {st.x, 0, 0}, st.intensity, 2), s) << st.x;
    EXPECT_EQ(n->GetPointCount(s), st.count) << st.x;
  }
  // Moving along +x the left edge lies at +z, half the width out.
  const WorldSkidmarkNode::MarkPoint &p0 = n->GetPoints(s)[0];
  EXPECT_FLOAT_EQ(p0.left[0], 0.3f);
  EXPECT_FLOAT_EQ(p0.left[2], 1);
  EXPECT_FLOAT_EQ(p0.right[2], -1);
  EXPECT_FLOAT_EQ(p0.intensity, 1);
  EXPECT_FLOAT_EQ(n->GetPoints(s)[2].intensity, 0.7f);

  int next = n->AddMarkPoint(s, {1.2f, 0, 0}, 1, 2);
  EXPECT_EQ(next, 1) << "a full strip closes and the wheel goes on with a new one";
  EXPECT_FALSE(n->IsOpen(s));
  EXPECT_EQ(n->GetPointCount(next), 1);
  EXPECT_EQ(n->GetPointCount(s), 4) << "the full strip keeps its marks";

  // The end follows the wheel between accepted points, raised a little.
  DVector3 p(1.0f, 0, 0);
  n->MoveLastMarkPoint(s, p, 0.25f, 2);
  EXPECT_FLOAT_EQ(p.y, 0.01f) << "in the caller's vector";
  EXPECT_FLOAT_EQ(n->GetPoints(s)[2].intensity, 0.25f);
  EXPECT_FLOAT_EQ(n->GetPoints(s)[2].left[1], 0.01f);
  n->MoveLastMarkPoint(next, p, 0.9f, 2); // count 1: no mark point to move
}

TEST_F(SkidmarkTest, EndingFadesOnlyAStripWithTwoMarks) {
  auto n = Make(10);
  int a = n->AddMarkPoint(-1, {0, 0, 0}, 1, 1);
  n->AddMarkPoint(a, {1, 0, 0}, 1, 1);
  int b = n->AddMarkPoint(-1, {0, 0, 0}, 1, 1);
  n->AddMarkPoint(b, {1, 0, 0}, 1, 1);
  n->AddMarkPoint(b, {2, 0, 0}, 1, 1);
  n->EndMarkStrip(a);
  n->EndMarkStrip(b);
  EXPECT_FLOAT_EQ(n->GetPoints(a)[0].intensity, 1) << "count 2: its only mark stays";
  EXPECT_FLOAT_EQ(n->GetPoints(b)[0].intensity, 1);
  EXPECT_FLOAT_EQ(n->GetPoints(b)[1].intensity, 0) << "count 3: the newest mark fades out";
  EXPECT_FALSE(n->IsOpen(a));
  EXPECT_FALSE(n->IsOpen(b));
}

TEST_F(SkidmarkTest, FreeStripsCycleAndReplaysTakeTheirNumbers) {
  auto n = Make(4);
  for (int i = 0; i < 100; i++) ASSERT_EQ(n->GetFreeStrip(), i);
  EXPECT_EQ(n->GetFreeStrip(), 0) << "the strip used longest ago";
  EXPECT_EQ(n->TakeStrip(42), 42);
  EXPECT_EQ(n->GetFreeStrip(), 43) << "the order goes on behind the taken strip";
  EXPECT_EQ(n->TakeStrip(150), 99) << "numbers above 99 count as 99";
  EXPECT_EQ(n->TakeStrip(99), 99);

  // Every negative number asks for a new strip; ending or moving one is
  // ignored (a replay feeds such numbers).
  int s = n->AddMarkPoint(-7, {0, 0, 0}, 1, 1);
  EXPECT_GE(s, 0);
  n->AddMarkPoint(s, {1, 0, 0}, 1, 1);
  n->AddMarkPoint(s, {2, 0, 0}, 1, 1);
  DVector3 p(3, 0, 0);
  n->MoveLastMarkPoint(-2, p, 0.1f, 1);
  n->EndMarkStrip(-3);
  n->EndMarkStrip(INT32_MIN);
  EXPECT_FLOAT_EQ(p.y, 0) << "ignored before touching anything";
  EXPECT_TRUE(n->IsOpen(s));
  EXPECT_FLOAT_EQ(n->GetPoints(s)[1].intensity, 1);
  EXPECT_EQ(n->GetPointCount(s), 3);
}

TEST_F(SkidmarkTest, WithoutABufferEveryPointTakesANewStrip) {
  auto n = Make(50, 0);
  EXPECT_EQ(n->GetBufferSize(), 0) << "skid marks not enabled";
  int a = n->AddMarkPoint(-1, {0, 0, 0}, 1, 1);
  int b = n->AddMarkPoint(a, {1, 0, 0}, 1, 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(n->GetPointCount(b), 1);
  EXPECT_TRUE(n->Save(dir_.path().c_str())) << "nothing to save is no failure";
  EXPECT_FALSE(std::filesystem::exists(dir_.file("skids.bin")));
}

// skids.bin bytes, appended field by field.
struct Bytes {
  std::string s;
  void U32(uint32_t v) { s.append(reinterpret_cast<const char *>(&v), 4); }
  void F(float v) { s.append(reinterpret_cast<const char *>(&v), 4); }
  void B(uint8_t v) { s.push_back(char(v)); }
};

// Buffer size 4; strip 0: positions (0,0,0), (0,0,1) with intensity 0.5 and
// width 2; strip 1 taken and left empty; everything else zero.
std::string Fixture() {
  Bytes b;
  b.U32(100);
  for (int i = 0; i < 3; i++) b.U32(4);
  for (int i = 0; i < 100; i++) {
    b.F(0), b.F(0), b.F(i == 0 ? 1 : 0);
  }
  for (int i = 0; i < 100; i++) b.U32(0);
  for (int i = 0; i < 100; i++) b.U32(i == 0 ? 2 : 0);
  for (int i = 0; i < 100; i++) b.B(i < 2 ? 1 : 0);
  // Moving along +z the left edge lies at -x.
  for (float f : {-1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.5f}) b.F(f);
  for (int i = 0; i < 7; i++) b.F(0);
  return b.s;
}

TEST_F(SkidmarkTest, SavesTheFileByteForByteAndLoadsItBack) {
  auto n = Make(4);
  // Fill strip 0 and take it again: its old points must not reach the file.
  int s = n->AddMarkPoint(-1, {5, 0, 0}, 1, 2);
  for (float x : {6.0f, 7.0f, 8.0f}) n->AddMarkPoint(s, {x, 0, 0}, 1, 2);
  ASSERT_EQ(n->TakeStrip(0), 0);
  n->AddMarkPoint(0, {0, 0, 0}, 0.5f, 2);
  n->AddMarkPoint(0, {0, 0, 1}, 0.5f, 2);
  ASSERT_EQ(n->GetFreeStrip(), 1);

  ASSERT_TRUE(n->Save(dir_.path().c_str()));
  std::string written = vtest::ReadFileBytes(dir_.file("skids.bin"));
  ASSERT_EQ(written.size(), 2116u + 2 * 28);
  EXPECT_TRUE(written == Fixture()) << "the layout, with zeros in the unused last record";

  auto m = Make(4);
  ASSERT_TRUE(m->Load(dir_.path().c_str()));
  EXPECT_EQ(m->GetPointCount(0), 2);
  EXPECT_TRUE(m->IsOpen(1));
  EXPECT_FALSE(m->IsOpen(2));
  EXPECT_FLOAT_EQ(m->GetPoints(0)[0].left[0], -1);
  EXPECT_FLOAT_EQ(m->GetPoints(0)[0].intensity, 0.5f);
  EXPECT_FLOAT_EQ(m->GetLastPosition(0).z, 1);
  // The strip goes on from where the file left it.
  EXPECT_EQ(m->AddMarkPoint(0, {0, 0, 2}, 1, 2), 0);
  EXPECT_EQ(m->GetPointCount(0), 3);
}

TEST_F(SkidmarkTest, DamagedFilesAreRejectedAndChangeNothing) {
  auto at = [](std::string s, size_t offset, const void *v, size_t n) {
    std::memcpy(&s[offset], v, n);
    return s;
  };
  const std::string good = Fixture();
  const int32_t minusOne = -1, five = 5, three = 3;
  const uint32_t ninetyNine = 99, eight = 8;
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut short", good.substr(0, 2000)},
      {"99 strips", at(good, 0, &ninetyNine, 4)},
      {"another buffer size", at(good, 4, &eight, 4)},
      {"negative count", at(good, 1616 + 4, &minusOne, 4)},
      {"count above the buffer", at(good, 1616, &five, 4)},
      {"records cut short", good.substr(0, good.size() - 1)},
      {"a count with no records", at(good, 1616 + 8, &three, 4)},
      {"bytes after the records", good + "x"},
  };
  for (const Case &c : cases) {
    auto n = Make(4);
    int s = n->AddMarkPoint(-1, {0, 0, 0}, 1, 1);
    n->AddMarkPoint(s, {1, 0, 0}, 1, 1);
    vtest::WriteFileBytes(dir_.file("skids.bin"), c.bytes);
    vtest::MessageCapture cap;
    EXPECT_FALSE(n->Load(dir_.path().c_str())) << c.what;
    EXPECT_EQ(n->GetPointCount(s), 2) << c.what;
    EXPECT_FLOAT_EQ(n->GetLastPosition(s).x, 1) << c.what;
  }
  // The same bytes load into a node of the right size.
  vtest::WriteFileBytes(dir_.file("skids.bin"), good);
  EXPECT_TRUE(Make(4)->Load(dir_.path().c_str()));
  EXPECT_FALSE(Make(4)->Load(dir_.file("missing").c_str()));
}

TEST_F(SkidmarkTest, SaveFailuresAreReported) {
  auto off = Make(4, 1, 0);
  off->AddMarkPoint(-1, {0, 0, 0}, 1, 1);
  EXPECT_FALSE(off->Save(dir_.path().c_str())) << "saving turned off";
  EXPECT_FALSE(std::filesystem::exists(dir_.file("skids.bin")));

  auto n = Make(4);
  n->AddMarkPoint(-1, {0, 0, 0}, 1, 1);
  EXPECT_FALSE(n->Save(dir_.file("no/such/folder").c_str()));
  // A full disk: the file opens, the writes fail.
  std::filesystem::create_directory(dir_.file("full"));
  std::filesystem::create_symlink("/dev/full", dir_.file("full/skids.bin"));
  vtest::MessageCapture cap;
  EXPECT_FALSE(n->Save(dir_.file("full").c_str()));
  EXPECT_TRUE(cap.contains("can't write")) << cap.all();
}

// The marks drawn over a white floor seen from above: black, 75% opaque.
TEST_F(SkidmarkTest, MarksDarkenTheRoad) {
  std::filesystem::create_directories("data/images");
  {
    QBitMap bm(32, 4, 4); // black, opaque
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) std::memcpy(bm.GetPixelPointer(x, y), "\0\0\0\xff", 4);
    ASSERT_TRUE(bm.WriteTGA("data/images/skidmark.tga", QBitMap::TGA_32));
  }
  auto n = Make(10);
  ASSERT_NE(n->GetTexture(), nullptr);
  EXPECT_EQ(n->GetTexture()->GetRefCount(), 2) << "the node and its shader";
  scene_->AddNode(n.get(), nullptr);
  DCamera *c = scene_->GetCamera();
  c->from.Set(0, 4, 4);
  c->to.Set(0, 0, 0);
  auto frame = [&] {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->Render();
    return gltest::ReadPixel(32, 24);
  };
  const gltest::Pixel WHITE = {255, 255, 255, 255};
  int s = n->AddMarkPoint(-1, {-3, 0, 0}, 1, 2);
  n->AddMarkPoint(s, {-1, 0, 0}, 1, 2);
  EXPECT_EQ(frame(), WHITE) << "one mark point: no triangle yet";
  // The quad runs between the two mark points, x -1 .. 1.
  n->AddMarkPoint(s, {1, 0, 0}, 1, 2);
  gltest::Pixel p = frame();
  EXPECT_NEAR(p[0], 64, 3) << "a quarter of the white left";
  EXPECT_EQ(p[0], p[2]);
  EXPECT_EQ(gltest::ReadPixel(32, 2), WHITE) << "only under the strip";
  EXPECT_EQ(gltest::ReadPixel(2, 24), WHITE);
  n->ClearAll();
  EXPECT_EQ(frame(), WHITE) << "no texture, nothing drawn";
}

// Wheels add points on a physics thread while the main thread paints.
TEST_F(SkidmarkTest, PointsFromAPhysicsThreadWhilePainting) {
  std::filesystem::create_directories("data/images");
  {
    QBitMap bm(32, 4, 4);
    ASSERT_TRUE(bm.WriteTGA("data/images/skidmark.tga", QBitMap::TGA_32));
  }
  auto n = Make(64);
  scene_->AddNode(n.get(), nullptr);
  std::atomic<bool> done{false};
  std::thread physics([&] {
    int strip = -1;
    for (int i = 0; i < 3000; i++) {
      DVector3 p(float(i % 500) * 0.3f, 0, float(i / 500));
      if (i % 500 == 0 && strip >= 0) {
        n->EndMarkStrip(strip);
        strip = -1;
      }
      if (strip < 0) strip = n->GetFreeStrip();
      if (i % 3)
        strip = n->AddMarkPoint(strip, p, 1, 0.3f);
      else
        n->MoveLastMarkPoint(strip, p, 0.5f, 0.3f);
    }
    done = true;
  });
  int frames = 0;
  while (!done || frames < 3) {
    scene_->Render();
    frames++;
    // A frame loop waits for the display between frames; without that pause
    // the lock is hardly ever free for the other thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  physics.join();
  EXPECT_GT(frames, 0);
}

} // namespace
