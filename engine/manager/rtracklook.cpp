/*
 * Applies a track's light and weather in a fixed order: curves, environment, sun. The curves come
 * first because setting the sun's time reads their tables through the manager. The sun is replaced
 * as a whole, so nothing set on the previous track's sun carries over.
 */
#include "engine/manager/rtracklook.h"

#include "engine/manager/renv.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rsun.h"
#include "engine/manager/rtod.h"
#include "engine/track/rtrack.h"
#include "kzm/gl/dglobal.h"
#include "vendax/core/qinfo.h"

#include <string>

namespace {

void ApplyWeather(Renv *env, const RTrackLook &look, QInfo *special) {
  if (special) env->LoadWind(special);
  env->SetRain(look.rain);
  if (!look.rainCurve.IsEmpty()) env->LoadRainCurve(look.rainCurve.GetCString());
  env->SetThunder(look.thunder);
  // Unlike rain and thunder, which are set even at zero, a track without snow leaves the
  // environment's snow setting as it is.
  if (look.snow > 0) env->SetSnow(look.snow);
  env->SetClouds(look.clouds);
  env->SetCloudHeight(look.cloudHeight);
  env->SetSunny(look.sunny);
  // Components the track leaves out keep the current speed.
  const float *current = env->GetCloudSpeed();
  float x = look.cloudSpeedCount > 0 ? look.cloudSpeed[0] : current[0];
  float y = look.cloudSpeedCount > 1 ? look.cloudSpeed[1] : current[1];
  env->SetCloudSpeed(x, y);
}

RSun *MakeSun(const RTrackLook &look, QInfo *special) {
  QInfo *info = RCTX->info;
  RSun *sun = new RSun;
  if (look.sunEnabled)
    sun->flags |= RSun::ENABLED;
  else
    sun->flags &= ~RSun::ENABLED;
  sun->position = look.sunPosition;
  if (look.sunPlaced) {
    sun->intensity = look.sunIntensity;
    if (special) sun->LoadLocation(special, "gfx.sun");
    // A time in the main settings has already given the sun its curve colours in the constructor,
    // and the track's fixed colours must not replace them.
    bool mainTime = info && *info->GetStringTemp("fx.sun.time_of_day", "");
    if (!mainTime)
      for (int i = 0; i < 4; i++) {
        sun->ambient[i] = look.sunAmbient[i];
        sun->diffuse[i] = look.sunDiffuse[i];
        sun->specular[i] = look.sunSpecular[i];
      }
  }
  sun->whiteOut = info ? info->GetFloat("fx.sun.whiteout", 0) : 0;
  // Runs after LoadLocation, since the direction is worked out from the place and date. It also
  // replaces the fixed colours above with those of the curves. An automatic time is left alone.
  if (!(sun->flags & RSun::AUTO_TIME) && !look.time.IsEmpty())
    sun->SetTimeHHMM(look.time.GetCString());
  // The shaders' emission offset is the sun's fourth colour: a new track
  // starts from it rather than from whatever the last one left.
  float *offset = kzmGetDGlobal()->emissionOffset;
  for (int i = 0; i < 4; i++) offset[i] = sun->fourthColor[i];
  return sun;
}

} // namespace

void vkApplyTrackLook(RTrack *track) {
  RManager *m = RMGR;
  if (!m || !track) return;
  if (m->timeOfDay)
    m->timeOfDay->LoadBatch((std::string(track->GetTrackDir()) + "/tod").c_str(),
                            "data/renderer/tod");
  QInfo *special = track->GetSpecialSettings();
  if (m->GetEnvironment()) ApplyWeather(m->GetEnvironment(), track->look, special);
  delete m->sun;
  m->sun = MakeSun(track->look, special);
}
