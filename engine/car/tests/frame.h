// Frames of the scene painted into the test's window and read back: a
// camera looking from one point at another under a daylight sun, where a
// world point lands in the window, and the pixel there. The shipped coupe
// stands where a test puts it, its wheels on the ground.
#pragma once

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

inline constexpr int FRAME_W = 320, FRAME_H = 240;

class FrameFixture : public LooksTest {
protected:
  std::string MoreSettings() override { return "textures.enable=1\n"; }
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
        vp->rect = QRect(0, 0, FRAME_W, FRAME_H); // the window, whatever the settings say
      }
      d->curCamera = &view_;
    }
    // Daylight from above: the car's shader file paints with the sun.
    if (WorldSun *sun = scene->GetSun()) {
      const float d[3] = {0.3f, 0.9f, 0.3f}, l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (int i = 0; i < 3; i++)
        sun->direction[i] = d[i] / l, sun->color[i] = 0.3f, sun->ambient[i] = 0.3f;
    }
    view_.from = from;
    view_.to = to;
    view_.fov = 50;
    view_.vwid = FRAME_W;
    view_.vhgt = FRAME_H;
    glViewport(0, 0, FRAME_W, FRAME_H);
    glClearColor(0.8f, 0.8f, 0.8f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene->RenderCameraManager();
    glFinish();
    if (getenv("DUMP")) {
      fprintf(stderr, "blocks %d drawn %d exposure %f\n", scene->GetRenderBlockCount(),
              scene->GetDrawnBlockCount(), scene->GetEnvironment()->exposure);
      std::vector<uint8_t> p(FRAME_W * FRAME_H * 4);
      glReadPixels(0, 0, FRAME_W, FRAME_H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
      for (int y = FRAME_H - 8; y >= 0; y -= 8) {
        for (int x = 0; x < FRAME_W; x += 4) {
          const uint8_t *q = &p[size_t(y * FRAME_W + x) * 4];
          fputc(Background({q[0], q[1], q[2], q[3]}) ? '.'
                : Red({q[0], q[1], q[2], q[3]})      ? 'R'
                : Dark({q[0], q[1], q[2], q[3]})     ? '#'
                                                     : '?',
                stderr);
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
    for (int i = 0; i < 4; i++)
      clip[i] = m.m[i] * v[0] + m.m[4 + i] * v[1] + m.m[8 + i] * v[2] + m.m[12 + i];
    px = int((clip[0] / clip[3] * 0.5f + 0.5f) * FRAME_W);
    py = int((clip[1] / clip[3] * 0.5f + 0.5f) * FRAME_H);
  }
  static std::vector<uint8_t> Pixel(const DVector3 &p) {
    int x, y;
    ToWindow(p, x, y);
    std::vector<uint8_t> rgba(4);
    EXPECT_TRUE(x >= 0 && x < FRAME_W && y >= 0 && y < FRAME_H) << x << " " << y;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (getenv("DUMP")) fprintf(stderr, "pixel %d %d: %d %d %d\n", x, y, rgba[0], rgba[1], rgba[2]);
    return rgba;
  }
  static bool Background(const std::vector<uint8_t> &p) {
    return std::abs(p[0] - 204) < 8 && std::abs(p[1] - 204) < 8 && std::abs(p[2] - 204) < 8;
  }
  static bool Red(const std::vector<uint8_t> &p) {
    return p[0] > 2 * p[1] + 20 && p[0] > 2 * p[2] + 20;
  }
  static bool Dark(const std::vector<uint8_t> &p) { return p[0] < 120 && p[1] < 120 && p[2] < 120; }

  DCamera view_;
};
