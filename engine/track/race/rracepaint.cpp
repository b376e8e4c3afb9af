// What the race paints among the overlays: the start lights and their fade
// after the start, the finish flag, the race flags over the focus car, the
// fades of a session's beginning and end; and the race's pictures.
#include "engine/track/race/rrace.h"

#include "engine/car/rcar.h"
#include "engine/core/rprobe.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/core/vkscreen.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dbitmaptexture.h"
#include "platform/gl/pgl.h"
#include "vaska/toolkit/pprocess.h"
#include "vendax/app/qsample.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldscene.h"

#include <cstdio>
#include <string>

namespace {

// The sheet "race.tga": five light strips of 153 x 50 from the top, the
// finish flag at x 155.
constexpr float SHEET_W = 512, SHEET_H = 256;
constexpr int STRIP_W = 153, STRIP_H = 50;
constexpr int FLAG_X = 155, FLAG_W = 281, FLAG_H = 246;
// Which of the track's three light models each light count shows.
constexpr int LIGHT_MASK[5] = {0, 1, 3, 7, 0};

DBitMapTexture *LoadTexture(const char *path) {
  if (!QFileExists(path)) return nullptr;
  auto *t = new DBitMapTexture();
  if (!t->LoadFromFile(path)) {
    delete t;
    return nullptr;
  }
  return t;
}

// A rectangle of the virtual screen (x, y from the top) in window pixels
// with y counted up from the bottom, as the overlays are drawn.
QRect VirtualToPixels(float x, float y, float w, float h) {
  const float px = vkScaleScreenX(x), pw = vkScaleWidth(w);
  const float ph = vkScaleY(h), top = vkScaleY(float(VK_SCREEN_HEIGHT) - y);
  return QRect(int(px), int(top - ph), int(pw), int(ph));
}

} // namespace

void RRace::LoadImages() {
  lightsTexture_ = LoadTexture("data/images/race.tga");
  if (!lightsTexture_) {
    qfatal_output("Can't read race images. Sure you didn't just install a patch?");
    qfatal("Can't read race images. Sure you didn't just install a patch?");
  }
  // The two meshes are quads placed at paint time.
  SetLights(0);
  flagTextures_[0] = LoadTexture("data/images/flag_carproblem.tga");
  flagTextures_[1] = LoadTexture("data/images/flag_disqualify.tga");
  flagTextures_[2] = LoadTexture("data/images/flag_wrongdir.tga");
  if (QFileExists("data/images/standings.tga")) {
    QImage image("data/images/standings.tga");
    // The plate's opacity scaled once, here.
    QBitMap *b = &image;
    for (int y = 0; y < b->GetHeight(); y++)
      for (int x = 0; x < b->GetWidth(); x++)
        if (uint8_t *p = b->GetPixelPointer(x, y)) {
          const float a = float(p[3]) * standingsAlphaScale_;
          p[3] = uint8_t(a < 0 ? 0 : a > 255 ? 255 : a);
        }
    standingsTexture_ = new DBitMapTexture();
    standingsTexture_->DisableCompression();
    standingsTexture_->FromBitMap(b);
  }
}

void RRace::PlayHorn(bool high) {
  QSample *sample = high ? hornHigh_ : hornLow_;
  vkProbe().Horn(high);
  if (sample && sample->IsOK()) sample->Play(nullptr, 1.0f);
}

void RRace::SetLights(int n) {
  if (n < 0) n = 0;
  if (n > 4) n = 4;

  RTrack *track = World().Track();
  WorldScene *scene = RCTX->scene;
  if (!track || !scene) return;
  for (int i = 0; i < 3; i++) {
    const char *name = track->lights[i].GetCString();
    if (!name || !name[0]) continue;
    std::string path = std::string("data/tracks/") + track->GetName() + "/" + name + ".dof";
    WorldNode *node = scene->FindNode(path.c_str());
    if (!node) continue;
    if (LIGHT_MASK[n] & (1 << i))
      node->Show();
    else
      node->Hide();
  }
}

void RRace::PaintQuad(DBitMapTexture *texture, const QRect &r, float u0, float v0, float u1,
                      float v1, float alpha) {
  if (!texture || alpha <= 0) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  GLint view[4];
  glGetIntegerv(GL_VIEWPORT, view);
  glOrtho(0, view[2], 0, view[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  texture->Select();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, alpha);
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v1);
  glVertex2i(r.x, r.y);
  glTexCoord2f(u1, v1);
  glVertex2i(r.x + r.width, r.y);
  glTexCoord2f(u1, v0);
  glVertex2i(r.x + r.width, r.y + r.height);
  glTexCoord2f(u0, v0);
  glVertex2i(r.x, r.y + r.height);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
}

// The strip of the last light, 153 x 50 centred, its top stats.lights_y
// below the top of the screen.
void RRace::PaintStartLights() {
  const int n = lastLight_ < 0 ? 0 : lastLight_ > 4 ? 4 : lastLight_;
  const QRect r = VirtualToPixels(400 - STRIP_W / 2.0f, float(lightsY_), STRIP_W, STRIP_H);
  PaintQuad(lightsTexture_, r, 0, float(n * STRIP_H) / SHEET_H, STRIP_W / SHEET_W,
            float((n + 1) * STRIP_H) / SHEET_H, lightsAlpha_);
}

void RRace::Paint() {
  if (!RCTX->multiviewSlave) {
    if (state_ == RRACE_RUNNING) {
      // The lights stay for a second after the start and fade in the next.
      if (raceTimer_->IsRunning()) {
        const int t = raceTimer_->GetMilliSeconds();
        int alpha = t < 1000 ? 255 : (1000 - t) * 255 / 1000 + 255;
        if (alpha < 0) {
          alpha = 0;
          raceTimer_->Stop();
        }
        lightsAlpha_ = (flags_ & SHOW_START_LIGHTS) ? float(alpha) / 255.0f : 0;
        PaintStartLights();
      } else {
        lightsAlpha_ = 0;
      }
      PaintRaceFlag();
    } else if (state_ == RRACE_FINISH_FLAG) {
      const QRect r = VirtualToPixels(400 - 75, 300 - 225 - 65, 150, 130);
      PaintQuad(lightsTexture_, r, FLAG_X / SHEET_W, 0, (FLAG_X + FLAG_W) / SHEET_W,
                FLAG_H / SHEET_H, 1);
    } else if (state_ == RRACE_START_LIGHTS) {
      lightsAlpha_ = (flags_ & SHOW_START_LIGHTS) ? 1.0f : 0.0f;
      PaintStartLights();
    }
    if (displayMode_ == 4 && (state_ == RRACE_RUNNING || state_ == RRACE_START_SCENE))
      SnapshotResults();
    PaintPanel();
  }
  if (state_ == RRACE_WAIT_FOR_CARS || state_ == RRACE_START_SCENE) {
    WorldForegroundNode *fg = Fades().Foreground();
    const float alpha = fg ? fg->GetAlpha() : 0;
    Fades().PaintLastImage(alpha);
    if (!quickStart_) Fades().SetMasterVolume(Fades().AudioVolume() * (1 - alpha));
  } else if (state_ == RRACE_FADING_OUT) {
    WorldForegroundNode *fg = Fades().Foreground();
    const float a = RCTX->multiviewSlave ? (fg ? fg->GetAlpha() : 0) : fadeOutFader_->GetValue();
    Fades().PaintBlack(a);
    Fades().SetMasterVolume(Fades().AudioVolume() * (1 - a));
  }
}

void RRace::PaintRaceFlag() {
  RCar *car = RCTX->GetFocusCar();
  if (!car) return;
  DBitMapTexture *texture = nullptr;
  if (car->raceFlags & RACEFLAG_DISQUALIFIED)
    texture = flagTextures_[1];
  else if (car->raceFlags & RACEFLAG_CAR_PROBLEM)
    texture = flagTextures_[0];
  else if ((car->raceFlags & RACEFLAG_WRONG_DIRECTION) && (flags_ & SHOW_WRONG_DIRECTION))
    texture = flagTextures_[2];
  if (!texture) return;
  // It blinks.
  if (RSimNow() % 1024 >= 670) return;
  const QRect r = VirtualToPixels(float(flagRect_.x), float(flagRect_.y), float(flagRect_.width),
                                  float(flagRect_.height));
  PaintQuad(texture, r, 0, 0, 1, 1, 1);
}

void RRace::PaintCarsLoaded() {
  char text[256];
  const int values[2] = {RCTX->GetCarCount(), expectedCars_};
  FormatText(text, sizeof text, Text("race.cars_loaded"), values, 2);
  RCTX->SetInfoText(text);
  flags_ |= CARS_LOADED_SHOWN;
}
