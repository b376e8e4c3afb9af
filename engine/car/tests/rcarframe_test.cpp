// A frame of the shipped coupe read back from a real window, painted by its
// shader file under a daylight sun: the body, the four wheels and the shadow
// under it are where the car stands; and the name plate's texture, whose
// opacity is the painted text's brightness.
#include "looks.h"

#include "engine/car/rbody.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/vkscreen.h"
#include "engine/testing/rinfotext.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int W = 320, H = 240;

class FrameTest : public LooksTest {
protected:
  std::string MoreSettings() override { return "graphics.show_names=1\ntextures.enable=1\n"; }
  // Room for the name plate's 256 x 256 pixels.
  RTestHost::Options HostOptions() override {
    RTestHost::Options o;
    o.width = 400;
    o.height = 300;
    return o;
  }
  void SetUp() override {
    LooksTest::SetUp();
    if (HasFatalFailure()) return;
    host_->GetApp()->GetShell()->GetCanvas()->Select();
  }
  void TearDown() override {
    if (RCTX->scene)
      for (DDirector *d : RCTX->scene->GetCameraManager()->directors) delete d;
    if (RCTX->scene) RCTX->scene->GetCameraManager()->directors.clear();
    LooksTest::TearDown();
  }
  // The coupe standing at p, its wheels on the ground (y 0).
  RCar *Coupe(const DVector3 &p) {
    RCar *car = new RCar("coupe", 0);
    cars.push_back(car);
    EXPECT_TRUE(car->Load());
    Place(car, p);
    return car;
  }
  // What the steps would leave: the body at p, the wheels' axles and their
  // ground contacts under them.
  static void Place(RCar *car, const DVector3 &p) {
    car->SetPosition(p);
    car->body->velocity = DVector3();
    for (int i = 0; i < car->wheelCount; i++) {
      RWheel *w = car->wheel[i];
      w->centre = DVector3(car->susp[i]->position.x, -0.29f, car->susp[i]->position.z);
      w->axis = DVector3(i % 2 ? -1.0f : 1.0f, 0, 0);
      w->axisWorld = car->body->ConvertBodyToWorldDir(w->axis);
      const DVector3 c = car->body->ConvertBodyToWorldPos(w->centre);
      w->surfaceInfo.contact = 0.5f;
      w->surfaceInfo.position = DVector3(c.x, 0, c.z);
    }
  }
  // Looks at the scene from `from` and paints one frame into the window.
  void Paint(const DVector3 &from, const DVector3 &to) {
    WorldScene *scene = RCTX->scene;
    DCameraManager *cm = scene->GetCameraManager();
    if (cm->directors.empty()) {
      DDirector *d = cm->AddDirector();
      for (DViewport *vp : cm->viewports) {
        vp->SetDirector(d);
        vp->rect = QRect(0, 0, W, H); // the window, whatever the settings say
      }
      d->curCamera = &view_;
    }
    // Daylight from above: the car's shader file paints with the sun.
    if (WorldSun *sun = scene->GetSun()) {
      const float d[3] = {0.3f, 0.9f, 0.3f}, l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int i = 0; i < 3; i++) sun->direction[i] = d[i] / l, sun->color[i] = 0.3f, sun->ambient[i] = 0.3f;
    }
    view_.from = from;
    view_.to = to;
    view_.fov = 50;
    view_.vwid = W;
    view_.vhgt = H;
    glViewport(0, 0, W, H);
    glClearColor(0.8f, 0.8f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->RenderCameraManager();
    glFinish();
    if (getenv("DUMP")) {
      fprintf(stderr, "blocks %d drawn %d exposure %f\n", scene->GetRenderBlockCount(), scene->GetDrawnBlockCount(), scene->GetEnvironment()->exposure);
      std::vector<uint8_t> p(W * H * 4);
      glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
      for (int y = H - 8; y >= 0; y -= 8) {
        for (int x = 0; x < W; x += 4) {
          const uint8_t *q = &p[size_t(y * W + x) * 4];
          fputc(Background({q[0], q[1], q[2], q[3]}) ? '.' : Red({q[0], q[1], q[2], q[3]}) ? 'R' : Dark({q[0], q[1], q[2], q[3]}) ? '#' : '?', stderr);
        }
        fputc('\n', stderr);
      }
    }
  }
  // Where a world point lands in the window.
  static void ToWindow(const DVector3 &p, int &px, int &py) {
    DCamera *c = RCTX->scene->GetCamera();
    DMatrix4 m;
    m.SetProduct(c->projection, c->view);
    const float v[4] = {p.x, p.y, p.z, 1};
    float clip[4];
    for (int i = 0; i < 4; i++) clip[i] = m.m[i] * v[0] + m.m[4 + i] * v[1] + m.m[8 + i] * v[2] + m.m[12 + i];
    px = int((clip[0] / clip[3] * 0.5f + 0.5f) * W);
    py = int((clip[1] / clip[3] * 0.5f + 0.5f) * H);
  }
  static std::vector<uint8_t> Pixel(const DVector3 &p) {
    int x, y;
    ToWindow(p, x, y);
    std::vector<uint8_t> rgba(4);
    EXPECT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << x << " " << y;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (getenv("DUMP")) fprintf(stderr, "pixel %d %d: %d %d %d\n", x, y, rgba[0], rgba[1], rgba[2]);
    return rgba;
  }
  static bool Background(const std::vector<uint8_t> &p) {
    return std::abs(p[0] - 204) < 8 && std::abs(p[1] - 204) < 8 && std::abs(p[2] - 204) < 8;
  }
  static bool Red(const std::vector<uint8_t> &p) { return p[0] > 2 * p[1] + 20 && p[0] > 2 * p[2] + 20; }
  static bool Dark(const std::vector<uint8_t> &p) { return p[0] < 120 && p[1] < 120 && p[2] < 120; }

  DCamera view_;
};

TEST_F(FrameTest, TheCarIsDrawnWhereItStands) {
  const DVector3 at(3, 0.6f, -2);
  RCar *car = Coupe(at);
  car->PostStep();
  ASSERT_TRUE(car->body->modelBody->IsLoaded());
  ASSERT_TRUE(car->wheel[0]->model[0] && car->wheel[0]->model[0]->IsLoaded());

  // From the side, level with the wheels: the body over them.
  Paint(at + DVector3(12, 0.3f, 0), at + DVector3(0, -0.3f, 0));
  EXPECT_TRUE(Red(Pixel(at + DVector3(0, 0.3f, 0)))) << "the body";
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, 2.5f, 0)))) << "above the roof";
  for (int i = 0; i < 4; i += 2) {
    const DVector3 c = car->body->ConvertBodyToWorldPos(car->wheel[i]->centre);
    EXPECT_TRUE(Dark(Pixel(c - DVector3(0, 0.15f, 0)))) << "wheel " << i;
  }
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, -0.45f, 0)))) << "between the wheels, below the body";

  // From above: the shadow is wider than the body, so it shows beside it.
  Paint(at + DVector3(0, 15, 6), at);
  EXPECT_TRUE(Red(Pixel(at + DVector3(0, 0.5f, 0)))) << "the roof";
  const DVector3 beside = DVector3(at.x + 1.0f, 0, at.z);
  EXPECT_TRUE(Dark(Pixel(beside)) || !Background(Pixel(beside))) << "the shadow beside the body";
  EXPECT_TRUE(Background(Pixel(DVector3(at.x + 1.5f, 0, at.z)))) << "beyond the shadow";

  // Moved, the car is drawn where it went.
  const DVector3 moved = at + DVector3(0, 0, 6);
  Place(car, moved);
  car->PostStep();
  Paint(moved + DVector3(0, 15, 6), moved);
  EXPECT_TRUE(Red(Pixel(moved + DVector3(0, 0.5f, 0))));
  EXPECT_TRUE(Background(Pixel(at + DVector3(0, 0.5f, 0))));
}

TEST_F(FrameTest, TheNamePlatesOpacityIsItsText) {
  RCar *car = Coupe(DVector3(0, 0.6f, 0));
  // A font of readable size, as the vkPaintText tests make it.
  DTexFont font;
  const std::string fontFile = host_->Path("plate.font");
  ASSERT_TRUE(font.Create("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24, 256, 256, 32, 127,
                          fontFile.c_str(), 1, 1));
  ASSERT_TRUE(font.Load(fontFile.c_str()));
  DTexFont *managers = RCTX->textFont;
  RCTX->textFont = &font;
  car->SetNameTexture("Fast_Eddie");
  EXPECT_STREQ(car->nameText.GetCString(), "Fast Eddie");
  ASSERT_NE(car->nameTexture, nullptr);
  const int w = car->nameTexture->GetWidth(), h = car->nameTexture->GetHeight();
  std::vector<uint8_t> p(size_t(w) * h * 4);
  glBindTexture(GL_TEXTURE_2D, car->nameTexture->GetTextureID());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  // The texture may be stored compressed: alpha follows the red channel
  // closely, not exactly.
  int opaque = 0, clear = 0, apart = 0;
  for (size_t i = 0; i < p.size(); i += 4) {
    apart += std::abs(p[i + 3] - p[i]) > 48;
    opaque += p[i + 3] > 200;
    clear += p[i + 3] < 16;
  }
  EXPECT_LT(apart, w * h / 200);
  EXPECT_GT(opaque, 50);       // the letters
  EXPECT_GT(clear, w * h / 2); // the rest sees through
  RCTX->textFont = managers;

  // Without "graphics.show_names" there is no plate to make.
  RCTX->info->SetString("graphics.show_names", "0");
  RCar *plain = Coupe(DVector3(9, 0.6f, 0));
  plain->SetNameTexture("Nobody");
  EXPECT_EQ(plain->nameTexture, nullptr);
  RCTX->info->SetString("graphics.show_names", "1");

  // Another car's plate hangs 1.2 m over it, fully opaque; the local car
  // has none.
  RCar *other = Coupe(DVector3(5, 0.6f, 0));
  other->PostStep();
  EXPECT_TRUE(other->nameBillboard->IsVisible());
  EXPECT_FLOAT_EQ(other->nameBillboard->position.y, 0.6f + 1.2f);
  EXPECT_FLOAT_EQ(other->nameBillboard->alpha, 1);
  car->PostStep();
  EXPECT_FALSE(car->nameBillboard->IsVisible());
}

} // namespace
