/*
 * Turns a time of day into sunlight and draws the lens flare over the finished view. SetTimeOfDay
 * is the centre: the constructor, SetTimeHHMM and HandleTimeOfDay all end in it, and it refreshes
 * the colours, the direction, the scene's environment and the car lights together. For the flare,
 * TestVisibility sets the VISIBLE flag and the window position, StepVisibility smooths that flag
 * into a 0 to 1 strength, and PaintFlare draws with both. The flag and the strength are atomic
 * because the step may run on another thread. Place and date only take effect at the next
 * SetTimeOfDay, so LoadLocation has to come first.
 */
#include "engine/manager/rsun.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscreenflash.h"
#include "engine/manager/rtod.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/drendererlink.h"
#include "platform/gl/pgl.h"
#include "vaska/sun/psolarposition.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qdate.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"
#include "vendax/core/qtimer.h"
#include "vendax/gl/qglcontext.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float RAD_TO_DEG = 57.29578f;
constexpr uint32_t LIVE_MAP_RENDERED = 0x2; // RManager::liveMapFlags

// Reads 0 while there is no manager or no curve set, so a sun made that early gets black colours
// from SetTimeOfDay.
float Table(int index, float hours) {
  RTOD *tod = RMGR ? RMGR->timeOfDay : nullptr;
  return tod ? tod->GetValue(index, hours) : 0;
}

} // namespace

RSun::RSun() {
  visibilityFollower_.SetGains(0.01f, 0, 0);
  QInfo *info = RCTX->info;
  for (int i = 0; i < FLARE_IMAGES; i++) {
    char path[64];
    snprintf(path, sizeof path, "data/images/flare%d.bmp", i);
    if (!QFileExists(path)) continue;
    // Made, the texture holds its first reference: the sun's.
    flareImage[i] = new DBitMapTexture(path);
  }
  qstring timeText;
  float factor = 0;
  if (info) {
    visibilityMethod = info->GetInt("fx.sun.visibility_method", 0);
    int textures[FLARE_ELEMENTS] = {};
    info->GetInts("fx.sun.texture", FLARE_ELEMENTS, textures);
    // Indices above 4 fall back to the last image. Negative ones are kept, and PaintFlare skips
    // those elements.
    for (int i = 0; i < FLARE_ELEMENTS; i++) flareTexture[i] = textures[i] > 4 ? 4 : textures[i];
    info->GetFloats("fx.sun.length", FLARE_ELEMENTS, flareLength);
    info->GetFloats("fx.sun.size", FLARE_ELEMENTS, flareSize);
    flareOn = info->GetBool("fx.sun.flare", true);
    if (info->GetInt("fx.sun.day_night_ramp", 0)) {
      flags |= DAY_NIGHT_RAMP;
      ramp_ = new PRamp(0.3f, 0.7f);
    }
    rampStart = info->GetInt("fx.sun.day_night_ramp_start", 840);
    rampEnd = info->GetInt("fx.sun.day_night_ramp_end", 1320);
    if (info->GetInt("fx.sun.fast_time", 0)) StartFastClock();
    info->GetString("fx.sun.time_of_day", timeText, "");
    if (info->GetInt("fx.sun.auto_time_of_day", 0)) {
      flags |= AUTO_TIME;
      // A configured time wins over the computer's clock. Otherwise the digits are picked around
      // the colon: "14:35:20" gives "1435". The factor of 1 then lets the sun run at real speed.
      if (timeText.IsEmpty()) {
        const char *now = QGetTimeString(); // "HH:MM:SS"
        char hhmm[5] = {now[0], now[1], now[3], now[4], 0};
        timeText = hhmm;
      }
      factor = 1;
    } else {
      float f = info->GetFloat("fx.sun.fast_time_factor", 0);
      if (f > 0) factor = f;
    }
  }
  if (factor > 0) {
    fastTimeFactor = factor;
    if (flags & FAST_CLOCK) StopFastClock();
    StartFastClock();
  }
  // Comes after the clock has been started: the restart inside SetTimeOfDay shifts the running
  // timer to this time, otherwise the next HandleTimeOfDay would overwrite it with the timer's
  // own.
  if (!timeText.IsEmpty()) SetTimeOfDay(ParseHHMM(timeText.GetCString()), true);
}

RSun::~RSun() {
  delete ramp_;
  delete fastClock_;
  for (DTexture *&t : flareImage) {
    // The textures are reference counted, so the sun only gives up its own reference and deletes
    // an image when Detach reports that it may go.
    if (t && t->Detach()) delete t;
    t = nullptr;
  }
}

void RSun::LoadLocation(QInfo *info, const char *prefix) {
  qstring p(prefix);
  azimuthOffset = info->GetFloat(p + ".azimuth_offset", 0);
  year = float(info->GetInt(p + ".year", 2008));
  month = float(info->GetInt(p + ".month", 7));
  day = float(info->GetInt(p + ".day", 20));
  latitude = info->GetFloat(p + ".latitude", 52);
  longitude = info->GetFloat(p + ".longitude", 5);
  timeZone = info->GetFloat(p + ".timezone", 1);
}

// The last two digits are minutes and the rest hours: "1435" gives 14 * 3600 + 35 * 60 = 52500.
// Parsing stops at the first non-digit, so "14:35" would read as 14 minutes past midnight, and
// text without a leading number as midnight.
int32_t RSun::ParseHHMM(const char *text) {
  int hhmm = atoi(text);
  return (hhmm / 100) * 3600 + (hhmm % 100) * 60;
}

void RSun::SetTimeHHMM(const char *text) { SetTimeOfDay(ParseHHMM(text), true); }

// Pass restart as true when the time jumps, so that a running fast clock goes on from the new
// time. HandleTimeOfDay passes false: restarting from whole seconds every frame would drop the
// fraction gathered so far, and a clock at factor 1 would stand still. A time outside the day is
// logged and still applied.
void RSun::SetTimeOfDay(int32_t seconds, bool restart) {
  timeOfDay_ = seconds;
  if (seconds < 0 || seconds > 86399) qwarn("RSun:SetTimeOfDay() invalid t (%d)", seconds);
  float hours = float(seconds) / 3600.0f;
  for (int i = 0; i < 3; i++) {
    diffuse[i] = specular[i] = Table(RTOD::SUN_DIFFUSE_R + i, hours);
    ambient[i] = Table(RTOD::SUN_AMBIENT_R + i, hours);
  }
  PSolarPositionData spa{};
  spa.year = int(year);
  spa.month = int(month);
  spa.day = int(day);
  spa.hour = seconds / 3600;
  spa.minute = (seconds % 3600) / 60;
  spa.second = seconds % 60;
  spa.timeZone = timeZone;
  spa.longitude = longitude;
  spa.latitude = latitude;
  spa.pressure = 1030;
  spa.temperature = 10;
  spa.function = PSolarPositionData::ZA;
  // If the calculation fails, the previous direction stays. The zenith angle is measured from
  // straight up, so 0 gives (0, 1, 0). With no offset, a zenith of 90 and an azimuth of 180 give
  // (0, 0, 1), a sun on the southern horizon.
  if (PCalculateSolarPosition(&spa) == 0) {
    // y up, north is -z, east is +x.
    float zr = float(spa.zenith) / RAD_TO_DEG;
    float ar = (azimuthOffset + float(spa.azimuth)) / RAD_TO_DEG;
    SetDirection(sinf(zr) * sinf(ar), cosf(zr), -sinf(zr) * cosf(ar));
  }
  WorldScene *scene = RMGR ? RMGR->worldScene : nullptr;
  if (scene && scene->GetSun())
    for (int i = 0; i < 3; i++) scene->GetSun()->ambient[i] = ambient[i];
  float night = Table(RTOD::NIGHT, hours);
  if (WorldEnvironment *a = scene ? scene->GetEnvironment() : nullptr) {
    a->night = night;
    a->exposure = Table(RTOD::EXPOSURE, hours);
    a->exposureFactor = Table(RTOD::EXPOSURE_FACTOR, hours);
    a->rayleigh = Table(RTOD::RAYLEIGH, hours);
    a->mie = Table(RTOD::MIE, hours);
    a->sunIntensity = Table(RTOD::SUN_INTENSITY, hours);
    a->extinction = Table(RTOD::EXTINCTION_FACTOR, hours);
  }
  // Applied on each time change, so with automatic lights on and a moving clock the curve
  // overrides any other setting of the lights within a frame.
  if (RCTX->flags & RMF_AUTO_LIGHTS)
    for (int i = 0; i < RCTX->GetCarCount(); i++)
      if (RCar *car = RCTX->GetCar(i)) car->SetLights(night > 0);
  if (RMGR) RMGR->liveMapFlags &= ~LIVE_MAP_RENDERED;
  if (restart && (flags & FAST_CLOCK)) {
    StopFastClock();
    StartFastClock();
  }
}

void RSun::SetDirection(float x, float y, float z) {
  direction_.Set(x, y, z);
  direction_.Normalize();
}

void RSun::StartFastClock() {
  StopFastClock();
  flags |= FAST_CLOCK;
  fastClock_ = new QTimer;
  fastClock_->Start();
  // Shifts the timer so that HandleTimeOfDay reads back the current time. At noon with factor 60
  // the shift is 43200 / 60 * 1000 = 720000 ms, and 60 * 720000 / 1000 is 43200 again. A factor of
  // 0 has no such shift and would divide by zero.
  if (fastTimeFactor != 0)
    fastClock_->AdjustMilliSeconds(int(double(timeOfDay_) / fastTimeFactor * 1000.0));
}

void RSun::StopFastClock() {
  flags &= ~FAST_CLOCK;
  delete fastClock_;
  fastClock_ = nullptr;
}

// A running clock must restart, because its offset was worked out for the old factor. Going from 1
// to 60 at 10:00, the old 36000 s on the timer would suddenly count as 2160000 s; the restart
// makes them 600 s, which still reads 10:00. A stopped clock is started only by a positive factor.
void RSun::SetFastTimeFactor(float factor) {
  fastTimeFactor = factor;
  if (flags & FAST_CLOCK) {
    StopFastClock();
    StartFastClock();
  } else if (factor > 0) {
    StartFastClock();
  }
}

void RSun::GetTimeString(qstring &out) const {
  char buf[32];
  snprintf(buf, sizeof buf, "%02d:%02d:%02d", timeOfDay_ / 3600, (timeOfDay_ / 60) % 60,
           timeOfDay_ % 60);
  out = buf;
}

void RSun::HandleTimeOfDay() {
  const RRaceValues &race = RCTX->race;
  // The ramp takes precedence over the fast clock, but only while a race of session type 0 is
  // running; outside that the fast clock, if on, decides.
  if (race.sessionType == 0 && race.state == RRACE_RUNNING && (flags & DAY_NIGHT_RAMP) && ramp_) {
    // A session without a maximum time stays at the start of the ramp instead of dividing by zero.
    float f = race.sessionMaxTime > 0 ? float(race.sessionTime) / float(race.sessionMaxTime) : 0;
    ramp_->Update(f);
    float start = float(rampStart) * 60, end = float(rampEnd) * 60;
    // With the default limits of 840 and 1320 minutes, a ramp value of 0.5 gives (79200 - 50400) *
    // 0.5 + 50400 = 64800, which is 18:00.
    SetTimeOfDay(int32_t((end - start) * ramp_->value + start), false);
  } else if (flags & FAST_CLOCK) {
    if (!fastClock_) {
      qerr("RSun:HandleTimeOfDay; tmrFast=0? (bug)");
      return;
    }
    double seconds = double(fastTimeFactor) * double(fastClock_->GetMilliSeconds()) / 1000.0;
    // The timer runs on past midnight and the remainder wraps it: 90000 s becomes 3600, one in the
    // morning.
    SetTimeOfDay(int32_t(int64_t(seconds) % 86400), false);
  }
}

void RSun::StepVisibility(float dt) {
  visibilityFollower_.Update((flags & VISIBLE) ? 1.0f : 0.0f, dt);
  visibility_ = visibilityFollower_.output;
}

void RSun::ResetVisibility() {
  // The follower is the step's.
  RStepLock lock;
  // The follower's history goes along with its output. Clearing visibility_ alone would last only
  // until the next step, which copies the follower's output over it.
  visibilityFollower_.output = 0;
  visibilityFollower_.error = visibilityFollower_.prevError = visibilityFollower_.integral = 0;
  visibility_ = 0;
}

void RSun::TestVisibility() {
  if (!(flags & ENABLED)) return;
  // A sun below the horizon needs no projection. Here and in the next early exit projected keeps
  // its last position, and the flare fades out there.
  if (direction_.y < 0) {
    flags &= ~VISIBLE;
    return;
  }
  QGLContext *gl = QGLContext::GetCurrent();
  if (!gl) return;
  gl->StoreModelView();
  gl->StoreProjection();
  const float *m = gl->GetModelView().m;
  // The negated third row of the view matrix is the viewing direction in world space. A negative
  // dot product means the sun is behind the camera, where projecting it would give a misleading
  // window position.
  DVector3 forward(-m[2], -m[6], -m[10]);
  if (direction_.Dot(forward) < 0) {
    flags &= ~VISIBLE;
    return;
  }
  flags |= VISIBLE;
  DVector3 point = direction_ * 3000.0f, window;
  gl->Project(&point, &window);
  projected[0] = window.x, projected[1] = window.y, projected[2] = window.z;
  // The other methods stop here and show the flare through whatever stands before the sun. Method
  // 1 reads a pixel back, which makes the CPU wait for the drawing queued so far.
  if (visibilityMethod != 1) return;
  int x = int(window.x), y = int(window.y);
  int w = RMGR ? RMGR->windowWidth : 0, h = RMGR ? RMGR->windowHeight : 0;
  if (x > 0 && x < w && y > 0 && y < h) {
    float depth = 1;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Nothing drawn at the pixel leaves the depth buffer's far value of 1; geometry in front of
    // the sun leaves less. Outside the window there is no depth to read, so there the sun counts
    // as hidden.
    if (depth < 1.0f) flags &= ~VISIBLE;
  } else {
    flags &= ~VISIBLE;
  }
}

void RSun::PaintFlare() {
  float v = visibility_;
  if (!(flags & ENABLED) || v < 0.00001f) return;
  WorldForegroundNode *fg = RMGR ? RMGR->foregroundNode : nullptr;
  if (fg && fg->GetAlpha() > 0.1f) return;
  int x0 = 0, y0 = 0, w = RMGR ? RMGR->windowWidth : 1, h = RMGR ? RMGR->windowHeight : 1;
  float px = projected[0], py = projected[1];
  // The 100 pixel margin keeps flares whose sun is just outside the window, as their images can
  // still reach into it.
  if (px < -100 || px > float(x0 + w + 100) || py < -100 || py > float(y0 + h + 100)) return;
  float cx = float(x0 + w / 2), cy = float(y0 + h / 2);
  float dx = px - cx, dy = py - cy;
  if (DPipe *pipe = kzmGetActivePipe())
    pipe->SetTexEnvMode(GL_MODULATE);
  else
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  RSetGLState(DPipe::DEPTH_WRITE, 0, false);
  RSetGLState(DPipe::DEPTH_TEST, GL_DEPTH_TEST, false);
  RSetGLState(DPipe::LIGHTING, GL_LIGHTING, false);
  RSetGLState(DPipe::CULL_FACE, GL_CULL_FACE, false);
  RSetGLState(DPipe::BLEND, GL_BLEND, true);
  // Additive blending: the flare can only brighten the picture, and the alpha v scales how much,
  // which is what makes it fade.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  RSetGLState(DPipe::TEXTURE_2D, GL_TEXTURE_2D, true);
  RBeginPixelDrawing();
  glColor4f(diffuse[0], diffuse[1], diffuse[2], v);
  // An element whose image did not load is left out.
  if (flareOn) {
    for (int i = 0; i < FLARE_ELEMENTS; i++) {
      int t = flareTexture[i];
      if (t < 0 || t >= FLARE_IMAGES || !flareImage[t]) continue;
      // The elements lie on the line through the window's centre and the sun: length 1 is on the
      // sun, 0 at the centre, negative values opposite. With the centre at (400, 300) and the sun
      // at (600, 450), length -0.5 lands on (300, 225).
      float ex = cx + flareLength[i] * dx, ey = cy + flareLength[i] * dy;
      // Half the side of the quad, so a size of 1 covers 256 pixels.
      float s = flareSize[i] * 128;
      flareImage[t]->Select();
      glPushMatrix();
      glTranslatef(ex, ey, 0);
      // Only the first element turns, by a tenth of a degree for each pixel it is away from the
      // centre sideways.
      if (i == 0) glRotatef((cx - ex) * 0.1f, 0, 0, 1);
      glBegin(GL_QUADS);
      glTexCoord2f(0, 0);
      glVertex2f(-s, s);
      glTexCoord2f(0, 1);
      glVertex2f(-s, -s);
      glTexCoord2f(1, 1);
      glVertex2f(s, -s);
      glTexCoord2f(1, 0);
      glVertex2f(s, s);
      glEnd();
      glPopMatrix();
    }
  }
  REndPixelDrawing();
  if (whiteOut > 0) {
    // The glare falls off with the squared distance from the window's centre. With whiteOut at
    // 40000 and v at 1, a sun 100 pixels away gives 0.9 - 0.25 = 0.65, and from about 190 pixels
    // there is none.
    float b = v * (0.9f - (dx * dx + dy * dy) / whiteOut);
    if (DPipe *pipe = kzmGetActivePipe()) pipe->SetTexEnvMode(GL_REPLACE);
    if (b > 0.01f) RPaintScreenFlash(b);
  }
  RSetGLState(DPipe::DEPTH_WRITE, 0, true);
}
