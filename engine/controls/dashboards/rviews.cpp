// Dashboards.
//   the variable table and values        top
//   loading (set, view, element, lights)  middle
//   painting                              bottom
#include "engine/controls/dashboards/rviews.h"

#include "engine/controls/rdashlink.h"
#include "engine/car/rcar.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "platform/gl/pgl.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qcurve3d.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/searchpath.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The position in this table is the variable's number, the one GetRawValue switches on: "velocity"
// is 4 and "fuel" is 39. A name inserted in the middle would shift all later ones onto the wrong
// case.
const char *const VARIABLE_NAMES[RViewElt::VARIABLES] = {
    "rpm",
    "laptime",
    "besttime",
    "gear",
    "velocity",
    "lap",
    "velocity_wc",
    "gforce_lat",
    "gforce_lon",
    "throttle",
    "braking",
    "clutch",
    "gearbox_vel",
    "brake_help_active",
    "odometer",
    "abs_active",
    "tc_active",
    "mz",
    "raceposition",
    "intermediate",
    "pacenote",
    "timediff_front",
    "timediff_rear",
    "indicator_left",
    "indicator_right",
    "lights",
    "highbeam",
    "handbrakes",
    "preview",
    "steering",
    "brake_balance",
    "user1",
    "user2",
    "user3",
    "user4",
    "user5",
    "user6",
    "user7",
    "user8",
    "fuel",
    "fuel_normalized",
    "fuel_avg_lap",
    "fuel_avg_consumption",
    "fuel_inst_consumption",
    "time_of_day",
    "rpm_warning",
    "ai_line_delta",
    "speed_limiter",
    "rpm_warning_matrix",
    "chassis_damage",
    "chassis_damage_engine",
    "chassis_damage_active",
};

// Load stores the index plus one as the element's type and keeps 0 for an unknown name, so the
// order here has to follow the type constants.
const char *const TYPE_NAMES[] = {"static", "angular", "time", "linear", "clip", "digital"};
// Here the index itself is the digit format, without the plus one of the types.
const char *const FORMAT_NAMES[] = {"simple", "time", "relative_time", "float_1", "time_of_day"};

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

float FuelLitres(const RCar *car) {
  // The result is fuel mass over density times 1000: 37.5 at a density of 750 gives 50. A car
  // without a fuel model, or one with zero density, reads as empty.
  if (!car->fuel || car->fuel->density == 0) return 0;
  return float(car->fuel->fuel * 1000.0 / car->fuel->density);
}

// The window the two-dimensional elements are mapped onto, and its monitors.
void WindowSize(int *w, int *h, int *m) {
  *w = 800, *h = 600, *m = 1;
  // Without a shell the 800 x 600 default stays, which makes the scaling in RViewElt::Load leave
  // two-dimensional coordinates as they were given.
  if (app && app->GetShell()) *w = app->GetShell()->GetWidth(), *h = app->GetShell()->GetHeight();
  if (RCTX->monitors > 0) *m = RCTX->monitors;
}

} // namespace

// ---------------------------------------------------------------- variables

int RViewElt::FindVariable(const char *name) {
  // A null or unknown name gives -1. Stored as an element's variable, that reads as 0 in
  // GetRawValue, so a misspelt name shows a dead instrument rather than stopping the load.
  for (int i = 0; i < VARIABLES; i++)
    if (name && strcmp(name, VARIABLE_NAMES[i]) == 0) return i;
  qwarn("RViewElt: unknown variable '%s'", name ? name : "");
  return -1;
}

const char *RViewElt::GetVariableName(int index) {
  // A bad index gives a printable text instead of null, so the result can go straight into a
  // message.
  if (index < 0 || index >= VARIABLES) return "?RViewElt: var_out_of_range?";
  return VARIABLE_NAMES[index];
}

RCar *RViewElt::Car() const { return view && view->owner ? view->owner->car : nullptr; }

float RViewElt::GetRawValue(int var) {
  // -1 asks for the element's own variable. If that is -1 as well, the range check below turns it
  // into 0, as it does for an element without a car.
  if (var == -1) var = variable;
  RCar *car = Car();
  if (!car || var < 0 || var >= VARIABLES) return 0;
  const RTelemetry *tm = car->telemetry;
  // The fallback keeps the g-force values finite when the environment has no gravity.
  const float gravity = RCTX->env.gravity != 0 ? RCTX->env.gravity : 9.81f;
  const RCarDamageChassis *chassis = car->damage ? car->damage->element : nullptr;
  switch (var) {
    case 0:
      return car->engine ? car->engine->GetRPM() : 0;
    case 3:
      return car->gearbox ? float(car->gearbox->curGear) : 0;
    case 4:
      // Network cars and cars with a physics plugin show the telemetry speed with its sign; the
      // others show the size of the tacho velocity.
      if (car->IsNetworkPhysics() || car->IsNetworkCar() || car->HasPhysicsPlugin())
        return tm ? tm->speed : 0;
      return std::fabs(car->GetTachoVelocity());
    case 5:
      return float(RCTX->GetCurrentLap(car));
    case 6:
      return tm ? std::fabs(tm->speed) : 0;
    case 7:
      return tm ? tm->acc[0] / gravity : 0;
    case 8:
      return tm ? tm->acc[2] / gravity : 0;
    case 9:
      return car->controls.throttle;
    case 10:
      return car->GetBrakes();
    case 11:
      // The value is turned round: a fully applied clutch reads 0 and a released one reads 1.
      return car->driveLine ? 1 - car->driveLine->clutchApplication : 0;
    case 12:
      return car->gearbox ? car->gearbox->rotationV : 0;
    case 13:
      return car->aslBraking ? 1 : 0;
    case 14:
      return car->odometer;
    case 15:
      return car->GetBrakeLightHold() == 1 ? 1 : 0;
    case 16:
      return car->engine && car->engine->tcActive ? 1 : 0;
    case 21:
    case 22:
      return 1234;
    case 23:
      return RCTX->controls.value[RCTL_INDICATOR_LEFT];
    case 24:
      return RCTX->controls.value[RCTL_INDICATOR_RIGHT];
    case 25:
      return car->lightsOn ? 1 : 0;
    case 26:
      return RCTX->controls.value[RCTL_HIGHBEAM];
    case 27:
      return car->controls.handbrake;
    case 29:
      return car->controls.steer;
    case 39:
      return FuelLitres(car);
    case 40:
      return car->fuel && car->fuel->capacity > 0 ? float(car->fuel->fuel / car->fuel->capacity)
                                                  : 0;
    // Fuel used since the start of the lap, per 100 km: 2 litres over 5000 m give 2 * 100 / 5 =
    // 40. Too short a distance would blow the figure up, and refuelling during the lap makes the
    // use negative; both give 0.
    case 41: {
      float d = tm ? tm->longDistanceLap : 0;
      float used = RCTX->GetViewsValue(car, RVIEWS_LAP_START_FUEL) - FuelLitres(car);
      if (d < 0.1f || used < 0) return 0;
      return used * 100 / (d * 0.001f);
    }
    case 42:
      return car->fuel ? car->fuel->average : 0;
    case 43:
      return car->fuel ? car->fuel->figure : 0;
    case 45:
      return car->engine ? car->engine->GetNormalizedRPMWarning() : 0;
    case 46:
      return car->GetAILineDelta();
    case 47:
      return car->engine && (car->engine->flags & REngine::SPEED_LIMITER) ? 1 : 0;
    // One light of the shift display: 1 once the engine speed reaches the limit stored for this
    // gear and ledIndex. The matrix starts at gear number 2, so gear 4 reads row 2. Lower gears
    // share row 0, and those above 11 would pass row 9, so they stay dark.
    case VAR_RPM_WARNING_MATRIX: {
      int g = int(GetRawValue(VAR_GEAR));
      if (g < 2) g = 2;
      if (g > 11) return 0;
      return view->owner->rpmWarningMatrix->GetRPM(g - 2, ledIndex) <= GetRawValue(VAR_RPM) ? 1 : 0;
    }
    case 49:
      return chassis ? chassis->damage : 0;
    case 50:
      return chassis ? chassis->GetEngineDamageProgress() : 0;
    case 51:
      return chassis && chassis->IsEngineDamageActive() ? 1 : 0;
    // What the race, the scene, the sun and the track hold.
    case 1:
    case 2:
    case 18:
    case 19:
    case 20:
    case 44:
      return RCTX->GetViewsValue(car, var);
    default:
      return 0; // values this car simulation doesn't keep
  }
}

// Passes a value through the element's settings in a fixed order: sample hold, map curve,
// min_value and max_value, factor, inversion, min and max, flashing. The hold covers the element's
// own variable only, but the other steps apply to whatever variable is asked for. A call can start
// or stop the flash timer, so reading the value isn't free of side effects.
float RViewElt::GetValue(int var) {
  float v = sampleHold && var == -1 ? sampleHold->GetValue() : GetRawValue(var);
  if (map) v = map->GetValue(v);
  v = Clamp(v, minValue, maxValue);
  float e = factor * v;
  // Zero, tiny and negative values would give a useless reciprocal, so they become 99999, which
  // the clamp below then limits to maximum.
  if (flags & FLAG_INVERT) e = e > 0.000001f ? 1 / e : 99999;
  e = Clamp(e, minimum, maximum);
  // With a duration of 500 the value shows for the first 250 ms, reads 0 until 500 ms and then
  // starts over. A value of 0 stops the timer, so the next non-zero one begins with its visible
  // half.
  if (flashDuration > 0) {
    if (flashTimer->IsRunning()) {
      if (e == 0) {
        flashTimer->Stop();
        return 0;
      }
      int t = flashTimer->GetMilliSeconds();
      if (t > flashDuration) {
        flashTimer->Restart();
        return e;
      }
      if (t > flashDuration / 2) return 0;
      return e;
    }
    if (e != 0) flashTimer->Restart();
  }
  return e;
}

int RViewElt::GetIntValue() {
  RCar *car = Car();
  if (!car) return 0;
  switch (variable) {
    // These variables skip the map, factor and limits that GetValue would apply; variables not
    // named here get them.
    case VAR_RPM:
    case VAR_LAPTIME:
    case VAR_BESTTIME:
    case VAR_GEAR:
    case VAR_LAP:
    case VAR_GEARBOX_VEL:
    case VAR_ODOMETER:
    case VAR_MZ:
      return int(GetRawValue(variable));
    case VAR_VELOCITY_WC:
      // Taken from the telemetry directly, which keeps the sign that GetRawValue removes.
      return car->telemetry ? int(car->telemetry->speed) : 0;
    default:
      return int(GetValue());
  }
}

float RViewElt::GetAngle() {
  // The value has already been through the factor here, so min_value and max_value bound it a
  // second time, now as the ends of the scale.
  float v = Clamp(GetValue(), minValue, maxValue);
  float da = std::fabs(maxAngle - minAngle), r = std::fabs(maxValue - minValue);
  if (da < 0.001f || r < 0.001f) return 0;
  if (maxAngle > minAngle) return minAngle + da * (v - minValue) / r;
  // A dial that runs backwards: for values 0 to 8000 and angles 120 to -120, a value of 2000 gives
  // -120 + 240 * 6000 / 8000 = 60. Empty angle or value ranges have returned 0 above, before the
  // division.
  return maxAngle + da * (maxValue - v) / r;
}

// The same straight-line mapping as GetAngle, for a sliding picture. Load has already converted
// the offsets of two-dimensional elements to window pixels along the axis that the orientation
// selects.
float RViewElt::GetOffset() {
  float v = Clamp(GetValue(), minValue, maxValue);
  float d = std::fabs(maxOffset - minOffset), r = std::fabs(maxValue - minValue);
  if (d < 0.001f || r < 0.001f) return 0;
  if (maxOffset > minOffset) return minOffset + d * (v - minValue) / r;
  return maxOffset + d * (maxValue - v) / r;
}

float RViewElt::GetClip() {
  // This is the part to take away, not the part to show: 0.25 on a picture 40 high gives 30, and 1
  // gives 0. min_value and max_value therefore bound the removed share.
  float f = Clamp(1 - GetValue(), minValue, maxValue);
  return f * ((flags & FLAG_HORIZONTAL) ? size[0] : size[1]);
}

void RViewElt::UpdateSampleHold(float dt) {
  // The hold is fed the raw value, because GetValue puts its output through the map and factor
  // afterwards; feeding it GetValue would apply them twice.
  if (sampleHold) sampleHold->Update(GetRawValue(variable), dt);
}

void RViewElt::FormatTime(int ms, char *buf, int bufSize) {
  // Zero means no time yet and prints as dashes. Otherwise 83456 prints as 01:23:456, and the
  // minutes start again at 0 after an hour.
  if (ms == 0)
    snprintf(buf, size_t(bufSize), "--:--:--");
  else
    snprintf(buf, size_t(bufSize), "%02d:%02d:%03d", (ms / 60000) % 60, (ms / 1000) % 60,
             ms % 1000);
}

// Times are in milliseconds, so FORMAT_TIME turns 83456 into 01:23.456, with minutes that run on
// past 59. The time of day is in minutes: 870 prints as 14:30. The simple and one-decimal formats
// pad with spaces to the configured number of digits. PaintDigits has pictures for just the
// characters produced here, so a new format must keep to them or extend it.
void RViewElt::FormatDigits(float v, char *buf, int bufSize) const {
  const size_t n = size_t(bufSize);
  int ms = int(v);
  switch (digitFormat) {
    case FORMAT_TIME:
      snprintf(buf, n, "%02d:%02d.%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
      break;
    case FORMAT_RELATIVE_TIME: {
      // The sign is printed on its own and the parts come from the absolute value, as the
      // remainders of a negative number would each carry a minus. -1500 prints as "- 0:01.500".
      int a = std::abs(ms);
      snprintf(buf, n, "%c%2d:%02d.%03d", ms < 0 ? '-' : '+', a / 60000, (a / 1000) % 60, a % 1000);
      break;
    }
    case FORMAT_FLOAT_1:
      snprintf(buf, n, "%*.1f", digits, double(v));
      break;
    case FORMAT_TIME_OF_DAY:
      snprintf(buf, n, "%02d:%02d", ms / 60, ms % 60);
      break;
    default:
      snprintf(buf, n, "%*d", digits, ms);
      break;
  }
}

// ------------------------------------------------------------------ loading

RViewElt::RViewElt(RView *view) : view(view), flashTimer(new QTimer()) {}

RViewElt::~RViewElt() {
  delete flashTimer;
  delete sampleHold;
  delete map;
  // The texture was attached by Load and goes back through the manager, if that still exists at
  // teardown.
  if (texture && kzmGetDGlobal()->textureManager)
    kzmGetDGlobal()->textureManager->Release(&texture);
}

bool RViewElt::Load(QInfo *info, const char *path) {
  char key[256];
  // Each call writes into the same buffer, so a key has to be used before the next one is made;
  // two of them in one argument list would both show the last name.
  auto k = [&](const char *name) {
    snprintf(key, sizeof key, "%s.%s", path, name);
    return key;
  };
  RCar *car = Car();
  qstring s;
  info->GetString(k("type"), s, "");
  type = 0;
  // No match leaves the type at 0, which is then replaced by STATIC, so a bad type still gives a
  // drawable element.
  for (int i = 0; i < 6; i++)
    if (s == TYPE_NAMES[i]) type = i + 1;
  if (!type) {
    qwarn("RViewElt; unkown type '%s' [%s]", s.GetCString(), k("type"));
    type = STATIC;
  }
  minimum = info->GetFloat(k("min"), -86400000);
  maximum = info->GetFloat(k("max"), 86400000);
  position[0] = info->GetFloat(k("x"), 0);
  position[1] = info->GetFloat(k("y"), 0);
  position[2] = info->GetFloat(k("z"), 0);
  rotation[0] = info->GetFloat(k("xa"), 0);
  rotation[1] = info->GetFloat(k("ya"), 0);
  rotation[2] = info->GetFloat(k("za"), 0);
  if (info->GetInt(k("is3d"), 0)) flags |= FLAG_3D;
  info->GetString(k("orientation"), s, "");
  if (s == "0" || s == "h") flags |= FLAG_HORIZONTAL;
  if ((flags & FLAG_3D) && car && (RCTX->debugSwitches2 & RDBG2_MOVE_CG)) {
    position[0] -= car->cg.x, position[1] -= car->cg.y, position[2] -= car->cg.z;
  }
  flashDuration = info->GetInt(k("flash_duration"), 0);
  int period = info->GetInt(k("sample_hold"), 0);
  // The setting is in milliseconds and the hold works in seconds, like the dt of Update. Without a
  // period there is no hold, and RViews leaves the element out of its updates.
  if (period > 0) sampleHold = new PSampleHold(float(period) * 0.001f);
  ledIndex = info->GetInt(k("led_index"), 0);
  if (ledIndex < 0) {
    qwarn("%s: led index must be >=0", k("led_index"));
    ledIndex = 0;
  } else if (ledIndex > 9) {
    qwarn("%s: led index must be <=%d", k("led_index"), 9);
    ledIndex = 9;
  }
  info->GetString(k("map"), s, "");
  if (!s.IsEmpty()) {
    char file[512];
    snprintf(file, sizeof file, "%s/%s", car ? car->GetCarDir() : "data/gui", s.GetCString());
    QInfo mapInfo(file);
    // A missing map file leaves map null, and GetValue then passes the value on unmapped.
    if (mapInfo.FileExists()) {
      map = new QCurve();
      map->Load(&mapInfo, "curve");
    } else {
      qwarn("%s: file (%s) not found", k("map"), file);
    }
  }
  float scale[3] = {info->GetFloat(k("scale.x"), 1), info->GetFloat(k("scale.y"), 1),
                    info->GetFloat(k("scale.z"), 1)};
  float offset[3] = {info->GetFloat(k("offset.x"), 0), info->GetFloat(k("offset.y"), 0),
                     info->GetFloat(k("offset.z"), 0)};
  size[0] = info->GetFloat(k("width"), 0);
  size[1] = info->GetFloat(k("height"), 0);

  // A time element is drawn with the text font and needs no image.
  if (type != TIME) {
    info->GetString(k("image"), s, "");
    char file[512];
    if (s.IsEmpty()) {
      qwarn("%s is empty; need an image (in %s)", k("image"), info->GetFileName());
      snprintf(file, sizeof file, "view_image_does_not_exist.dds");
    } else {
      qstring found;
      // The image path is searched first, then the car's own directory, then data/images. The last
      // name is taken without a check that it exists.
      if (view->owner->imagePath->FindFile(s.GetCString(), found)) {
        snprintf(file, sizeof file, "%s", found.GetCString());
      } else {
        if (car)
          snprintf(file, sizeof file, "%s/%s", car->GetCarDir(), s.GetCString());
        else
          snprintf(file, sizeof file, "data/images/%s", s.GetCString());
        if (!QFileExists(file)) snprintf(file, sizeof file, "data/images/%s", s.GetCString());
      }
    }
    texture = kzmAttachTexture(file);
    if (DTexture *t = kzmGetTexture(texture))
      t->SetWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  }

  if (type != STATIC) {
    info->GetString(k("var"), s, "");
    variable = FindVariable(s.GetCString());
    if (variable == -1) qwarn("RView: unknown variable '%s'", s.GetCString());
    float inv = info->GetFloat(k("factor_inv"), 0);
    // A non-zero factor_inv wins over factor: 1000 gives a factor of 0.001.
    factor = inv != 0 ? 1 / inv : info->GetFloat(k("factor"), 1);
    if (info->GetBool(k("invert"), false)) flags |= FLAG_INVERT;
    minValue = info->GetFloat(k("min_value"), -86400000);
    maxValue = info->GetFloat(k("max_value"), 86400000);
    minAngle = info->GetFloat(k("min_angle"), 0);
    maxAngle = info->GetFloat(k("max_angle"), 0);
    minOffset = info->GetFloat(k("min_offset"), 0);
    maxOffset = info->GetFloat(k("max_offset"), 0);
    pivot[0] = info->GetFloat(k("pivot_x"), 0);
    pivot[1] = info->GetFloat(k("pivot_y"), 0);
  } else {
    // A static picture shows no variable; its value path must not read one.
    variable = -1;
    minValue = -86400000, maxValue = 86400000;
  }

  if (type == DIGITAL) {
    srcCharWid = info->GetInt(k("src_char_wid"), 10);
    srcCharHgt = info->GetInt(k("src_char_hgt"), 10);
    srcCharX = info->GetInt(k("src_char_x"), 0);
    srcCharY = info->GetInt(k("src_char_y"), 0);
    charWid = info->GetFloat(k("char_wid"), 0);
    charHgt = info->GetFloat(k("char_hgt"), 0);
    // The advance falls back to the character width, so the width has to be read first.
    charAdvance = info->GetFloat(k("char_dx"), charWid);
    digits = info->GetInt(k("digits"), 1);
    info->GetString(k("format"), s, "simple");
    if (s.IsEmpty()) s = "simple";
    digitFormat = -1;
    for (int i = 0; i < 5; i++)
      if (s == FORMAT_NAMES[i]) digitFormat = i;
    if (digitFormat < 0) {
      qwarn("RViewElt: format '%s' not recognized; using 'simple'", s.GetCString());
      digitFormat = FORMAT_SIMPLE;
    }
    // Characters of 3D elements stay in the units of the model; flat ones are scaled from virtual
    // units to the window.
    if (!(flags & FLAG_3D)) {
      charWid = vkScaleWidth(charWid);
      charAdvance = vkScaleWidth(charAdvance);
      charHgt = vkScaleY(charHgt);
    }
  }

  // Flat elements are laid out on 800 x 600 and stretched over the window, with x and width taking
  // one monitor's share. On three monitors of 5760 pixels in all, x 400 becomes 960, and the step
  // below adds 1920 to reach 2880, the middle of the centre monitor.
  if (!(flags & FLAG_3D)) {
    int w, h, m;
    WindowSize(&w, &h, &m);
    const float W = float(w), H = float(h), M = float(m);
    position[0] = W * position[0] / 800 / M;
    position[1] = H * position[1] / 600;
    size[0] = W * size[0] / 800 / M;
    size[1] = H * size[1] / 600;
    pivot[0] = W * pivot[0] / 800;
    pivot[1] = H * pivot[1] / 600;
    // An offset is a distance along one axis, so it takes the horizontal or the vertical scale,
    // matching the way PaintQuad moves the picture.
    if (flags & FLAG_HORIZONTAL) {
      minOffset = W * minOffset / 800 / M;
      maxOffset = W * maxOffset / 800 / M;
    } else {
      minOffset = H * minOffset / 600;
      maxOffset = H * maxOffset / 600;
    }
    if (m == 3) position[0] += float(w / 3);
  }

  charWid *= scale[0], charAdvance *= scale[0], charHgt *= scale[1];
  // Scale and offset come after the window conversion, so for flat elements the offset is in
  // window pixels: position 100 with scale 2 and offset 5 gives 205.
  for (int i = 0; i < 3; i++) position[i] = scale[i] * position[i] + offset[i];
  size[0] *= scale[0], size[1] *= scale[1];
  pixelAspect_ = RCTX->info ? RCTX->info->GetFloat("resolution.aspect", 1) : 1;
  return true;
}

RView::~RView() {
  for (int i = 0; i < elementCount; i++) delete elements[i];
}

bool RView::Load(QInfo *info, const char *prefix) {
  char key[256];
  snprintf(key, sizeof key, "%s.name", prefix);
  info->GetString(key, name, "");
  int found = 0;
  // Elements are numbered without gaps: the first missing number ends the search. Beyond
  // MAX_ELEMENTS the loop only counts, so that the warning can name the full number defined.
  for (;; found++) {
    snprintf(key, sizeof key, "%s.elt%d", prefix, found);
    if (!info->PathExists(key)) break;
    if (found >= MAX_ELEMENTS) continue;
    RViewElt *e = new RViewElt(this);
    elements[elementCount++] = e;
    e->Load(info, key);
  }
  if (found > MAX_ELEMENTS)
    qwarn(
        "RView:Load(); too many elements defined in views.ini (%d); maxed out at %d elements [%s]",
        found, int(MAX_ELEMENTS), owner->car ? owner->car->carName.GetCString() : "");
  return true;
}

RViews::RViews(RCar *car)
    : car(car), imagePath(new QPath()), rpmWarningMatrix(new RViewRPMWarningMatrix()) {}

RViews::~RViews() {
  for (int i = 0; i < viewCount; i++) delete views[i];
  delete imagePath;
  delete rpmWarningMatrix;
}

bool RViews::Load(QInfo *info) {
  if (car) {
    qstring file = car->GetCarDir();
    if (!car->setupName.IsEmpty()) {
      file += "/setup/";
      file += car->setupName.GetCString();
    }
    char buf[512];
    snprintf(buf, sizeof buf, "%s", file.GetCString());
    // Removes the last dot and what follows it, so a setup named wet.ini leads to
    // setup/wet/dash.crv.
    if (char *dot = strrchr(buf, '.')) *dot = 0;
    strncat(buf, "/dash.crv", sizeof buf - strlen(buf) - 1);
    // A missing file is no error here; the matrix then keeps the values it was constructed with.
    rpmWarningMatrix->Load(buf);
  }
  for (int i = 0; i < MAX_VIEWS; i++) {
    char key[64];
    snprintf(key, sizeof key, "views.view%d", i);
    // Unlike elements, views may have gaps in their numbers. They are packed as they are found, so
    // an index into views need not equal the number in the key.
    if (!info->PathExists(key)) continue;
    RView *v = new RView(this);
    views[viewCount++] = v;
    v->Load(info, key);
  }
  // These pointers are borrowed from the views and spare Update a walk over every element at each
  // step. They are collected last, once the elements and their holds exist.
  sampled_.clear();
  for (int i = 0; i < viewCount; i++)
    for (int j = 0; j < views[i]->elementCount; j++)
      if (views[i]->elements[j]->sampleHold) sampled_.push_back(views[i]->elements[j]);
  return true;
}

void RViews::Update(float dt) {
  for (RViewElt *e : sampled_) e->UpdateSampleHold(dt);
}

RViews *RViewsLoadForCar(RCar *car, QInfo *views) {
  RViews *v = new RViews(car);
  v->Load(views);
  return v;
}

void RViewsStep(RViews *views, float dt) { views->Update(dt); }
void RViewsDelete(RViews *views) { delete views; }

bool RViewsShiftLights(RCar *car, RDashInfo1 *info) {
  // A false return leaves info untouched.
  if (!car || !car->views) return false;
  const RViewRPMWarningMatrix *m = car->views->rpmWarningMatrix;
  for (int g = 0; g < RDashInfo1::GEARS; g++)
    for (int l = 0; l < RDashInfo1::LIGHTS; l++)
      info->rpmWarning[g * RDashInfo1::LIGHTS + l] = int32_t(m->GetRPM(g, l));
  return true;
}

bool RViewRPMWarningMatrix::Load(const char *fileName) {
  if (!QFileExists(fileName)) return false;
  QInfo info(fileName);
  QCurve3D curve;
  curve.Load(&info, "curve");
  // The curve has the light along its first axis and the gear along its second. The last gear row
  // is not filled from the file.
  for (int r = 0; r < GEARS - 1; r++)
    for (int l = 0; l < LEDS; l++) rpm_[r][l] = curve.GetPointZ(l, r);
  return true;
}

void RViewRPMWarningMatrix::SetRPM(int gear, int led, float rpm) {
  // The unsigned casts turn negative numbers into huge ones, so one comparison rejects both ends.
  // Gear and light have to be within 0 to 9, and a bad pair changes nothing but the log.
  if (unsigned(gear) <= 9 && unsigned(led) <= 9) {
    rpm_[gear][led] = rpm;
  } else if (unsigned(gear) > 9) {
    qwarn("RViewRPMWarningMatrix:SetRPM(g=%d,l=%d,rpm=%.3f): gear out of range", gear, led,
          double(rpm));
  } else {
    qwarn("RViewRPMWarningMatrix:SetRPM(g=%d,l=%d,rpm=%.3f): led out of range", gear, led,
          double(rpm));
  }
}

void RViewRPMWarningMatrix::DbgPrint(const char *label) const {
  qmsg("RViewRPMWarningMatrix (%s)\n", label);
  for (int g = 0; g < GEARS; g++) {
    char line[256];
    int n = snprintf(line, sizeof line, "g%d:", g);
    for (int l = 0; l < LEDS; l++)
      n += snprintf(line + n, sizeof line - size_t(n), " %.3f", double(rpm_[g][l]));
    qmsg("%s\n", line);
  }
}

// ----------------------------------------------------------------- painting

void RViewElt::PaintQuad() {
  DTexture *tex = texture ? kzmGetTexture(texture) : nullptr;
  if (tex) tex->Select();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float w = size[0], h = size[1];
  const bool is3d = flags & FLAG_3D;
  if (type == ANGULAR) {
    float a = GetAngle();
    // The quad is centred on the origin, so the pivot is measured from the middle of the picture:
    // it is moved to the origin, turned, and moved back.
    glTranslatef(pivot[0], pivot[1], 0);
    // A 3D element is viewed from its other side, where the same rotation would look reversed.
    glRotatef(is3d ? -a : a, 0, 0, 1);
    if (pixelAspect_ > 1)
      glScalef(1, 1 / pixelAspect_, 1);
    else if (pixelAspect_ < 1)
      glScalef(pixelAspect_, 1, 1);
    glTranslatef(-pivot[0], -pivot[1], 0);
  } else if (type == LINEAR) {
    float o = GetOffset();
    if (flags & FLAG_HORIZONTAL)
      glTranslatef(o, 0, 0);
    else
      glTranslatef(0, o, 0);
  } else if (type == CLIP) {
    // Shortening the quad by c and shifting it by half of c keeps one edge in place. With width
    // 100 and c 30 it runs from -50 to 20 instead of -50 to 50.
    float c = GetClip();
    if (flags & FLAG_HORIZONTAL)
      glTranslatef(-c / 2, 0, 0), w -= c;
    else
      glTranslatef(0, -c / 2, 0), h -= c;
  }
  if (pixelAspect_ > 1)
    w /= pixelAspect_;
  else if (pixelAspect_ < 1)
    h *= pixelAspect_;
  glNormal3f(normal[0], normal[1], normal[2]);
  glBegin(GL_QUADS);
  if (!is3d) {
    glTexCoord2f(0, 0), glVertex3f(-w / 2, -h / 2, 0);
    glTexCoord2f(1, 0), glVertex3f(w / 2, -h / 2, 0);
    glTexCoord2f(1, 1), glVertex3f(w / 2, h / 2, 0);
    glTexCoord2f(0, 1), glVertex3f(-w / 2, h / 2, 0);
  } else {
    // The texture is mirrored left to right and the corners run the other way round, so the
    // picture reads correctly and faces front when seen from behind the plane.
    glTexCoord2f(1, 0), glVertex3f(-w / 2, -h / 2, 0);
    glTexCoord2f(1, 1), glVertex3f(-w / 2, h / 2, 0);
    glTexCoord2f(0, 1), glVertex3f(w / 2, h / 2, 0);
    glTexCoord2f(0, 0), glVertex3f(w / 2, -h / 2, 0);
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void RViewElt::PaintDigits() {
  char text[64];
  FormatDigits(GetValue(), text, sizeof text);
  DTexture *tex = texture ? kzmGetTexture(texture) : nullptr;
  // Leaves before the texture size is used as a divisor. The value has been read by then, so a
  // flashing element keeps its rhythm even without an image.
  if (!tex || tex->GetWidth() <= 0 || tex->GetHeight() <= 0) return;
  tex->Select();
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  const float tw = float(tex->GetWidth()), th = float(tex->GetHeight());
  const bool is3d = flags & FLAG_3D;
  // Mirrored 3D text has to grow towards negative x to read from left to right.
  const float advance = is3d ? -charAdvance : charAdvance;
  float pen = 0;
  glBegin(GL_QUADS);
  for (const char *p = text; *p; p++) {
    int c;
    // The image holds a row of equal cells: the digits in 0 to 9, then point, colon, plus and
    // minus in 10 to 13. With cells 10 wide from x 0, the colon is cut from 110 to 120. A space
    // just moves the pen, and any other character is skipped without taking room.
    if (*p >= '0' && *p <= '9')
      c = *p - '0';
    else if (*p == '.')
      c = 10;
    else if (*p == ':')
      c = 11;
    else if (*p == '+')
      c = 12;
    else if (*p == '-')
      c = 13;
    else if (*p == ' ') {
      pen += advance;
      continue;
    } else {
      continue;
    }
    float u0 = float(srcCharX + srcCharWid * c) / tw,
          u1 = float(srcCharX + srcCharWid * (c + 1)) / tw;
    if (is3d) std::swap(u0, u1);
    // srcCharY counts from the top of the image while v counts from the bottom: cells 16 high at
    // the top of a 64-high image span v 0.75 to 1.
    float vb = 1 - float(srcCharY + srcCharHgt) / th, vt = 1 - float(srcCharY) / th;
    glTexCoord2f(u0, vb), glVertex3f(pen, 0, 0);
    glTexCoord2f(u0, vt), glVertex3f(pen, charHgt, 0);
    glTexCoord2f(u1, vt), glVertex3f(pen + charWid, charHgt, 0);
    glTexCoord2f(u1, vb), glVertex3f(pen + charWid, 0, 0);
    pen += advance;
  }
  glEnd();
  glDisable(GL_TEXTURE_2D);
  // RView sets the modulate mode once before its loop, so the elements painted after this one
  // depend on it being put back.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void RViewElt::PaintTime() {
  char text[32];
  // GetIntValue hands lap times over as whole milliseconds, untouched by factor and limits.
  FormatTime(GetIntValue(), text, sizeof text);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  if (DTexFont *font = RCTX->textFont) font->Paint(text, 0, 0, -1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void RViewElt::Paint() {
  glMatrixMode(GL_MODELVIEW);
  // The push and pop enclose the whole element, so the pivot, offset and clip moves made by
  // PaintQuad don't reach the next one.
  glPushMatrix();
  glTranslatef(position[0], position[1], position[2]);
  // The order y, x, z is part of the layout: the z turn acts on the picture first, then the tilt
  // about x, then the turn about y. Swapping them would move elements that use more than one
  // angle.
  if (rotation[1] != 0) glRotatef(rotation[1], 0, 1, 0);
  if (rotation[0] != 0) glRotatef(rotation[0], 1, 0, 0);
  if (rotation[2] != 0) glRotatef(rotation[2], 0, 0, 1);
  if (type == DIGITAL)
    PaintDigits();
  else if (type == TIME)
    PaintTime();
  else
    PaintQuad();
  glPopMatrix();
}

void RView::Paint2D() {
  // White leaves the textures their own colours under the modulate mode.
  glColor4f(1, 1, 1, 1);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (int i = 0; i < elementCount; i++)
    if (!(elements[i]->flags & RViewElt::FLAG_3D)) elements[i]->Paint();
}

void RView::Paint3D() {
  glColor4f(1, 1, 1, 1);
  // Dashboard parts in the car have to be hidden by what lies in front of them. The depth test
  // stays on after the call.
  glEnable(GL_DEPTH_TEST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  for (int i = 0; i < elementCount; i++)
    if (elements[i]->flags & RViewElt::FLAG_3D) elements[i]->Paint();
}
