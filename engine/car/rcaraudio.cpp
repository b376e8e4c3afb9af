// How a car sounds: its 17 sound sets and single samples, made at Init,
// loaded with the car, and fed once a frame from the car's state (engine
// load and speed, wind, gear whine, skids, horn, indicator, the rev warning,
// the surfaces under the focus car and the backfire on a throttle lift).
#include "engine/car/raudioset.h"
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rexhaust.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/raudio.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/raudiosample.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkfiles.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cmath>

namespace {

// A name's position is its set's index: MakeSoundSets passes SET_NAMES[i] to the set at index i,
// and the code then finds that set through the SS_ constants. The order here must therefore match
// those constants.
const char *const SET_NAMES[RCar::MAX_SOUNDSETS] = {
    "accelerate_out", "decelerate_out", "accelerate_in", "decelerate_in", "reverse_in",
    "reverse_out",    "throttle_on",    "throttle_off",  "skid",          "wind",
    "collide",        "brake_squeal",   "bumpstop",      "horn",          "gearwhine",
    "gearwhine_off",  "brake"};

float ClampSound(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

// A missing set and a set without producers count the same, so the fallbacks below cover both.
bool IsEmpty(const RAudioset *s) { return !s || s->GetProducerCount() == 0; }

void SetValueOf(RAudioset *s, float x) {
  if (s) s->SetValue(x);
}

void SetInputOf(RAudioset *s, float x) {
  if (s) s->SetInput(x);
}

void PlaceAtBody(RAudioProducer *p, const RCar *car) {
  if (!p || !car->body) return;
  const DVector3 &pos = car->body->position, &v = car->body->velocity;
  const psnd::Vector position{pos.x, pos.y, pos.z}, velocity{v.x, v.y, v.z};
  p->GetChannel()->Set3DAttributes(&position, &velocity);
}

// A single sample of the car: null for an empty name.
RAudioProducer *SingleSample(const RCar *car, const char *file) {
  if (!file || !*file) return nullptr;
  return new RAudioProducer(vkFindDataFile(file, car->GetCarDir(), "data/audio"));
}

// A producer can exist without a sound behind it, so each link is tested before the next one is
// followed.
bool Loaded(const RAudioProducer *p) { return p && p->GetSample() && p->GetSample()->GetSound(); }

} // namespace

void RCar::MakeSoundSets() {
  const bool hook = RCTX->info && RCTX->info->GetInt("audio.hook_incar_to_camera", 0) != 0;
  for (int i = 0; i < MAX_SOUNDSETS; i++) {
    // The set lives inside ownSoundSets_ and soundSet holds a plain pointer to it, so the two must
    // be cleared together, as DestroySounds does.
    soundSet[i] = &ownSoundSets_[i].emplace(this, SET_NAMES[i]);
    // The first test takes in the engine sets, which come first in the table. Without the setting
    // no set gets the flag here.
    const bool follows = i <= SS_DECELERATE_IN || i == SS_WIND || i == SS_GEARWHINE ||
                         i == SS_GEARWHINE_OFF || i == SS_BRAKE || i == SS_SKID;
    if (hook && follows) soundSet[i]->flags |= RAudioset::IN_CAR_2D;
  }
  soundSet[SS_SKID]->pitchMode = 1;
  soundSet[SS_BRAKE]->smoothing = 1;
}

// MakeSoundSets must have run first, since the set pointers are used here without a null test. A
// set that fails to load gives a warning and the rest still load.
void RCar::LoadSounds(QInfo *info) {
  if (!RCTX->audio) return;
  const int plain[] = {SS_THROTTLE_ON, SS_THROTTLE_OFF, SS_BUMPSTOP, SS_COLLIDE};
  for (int i : plain) soundSet[i]->flags &= ~RAudioset::CONTROLLED;
  for (int i = 0; i < MAX_SOUNDSETS; i++)
    if (!soundSet[i]->Load(info)) qwarn("Can't load audio set %d (%s)", i, SET_NAMES[i]);

  // A car described the old way gets one engine sample, put in the outside accelerate set.
  // UpdateEngineAudio then falls back to that set whenever the one it wants is empty.
  if (!info->PathExists("audio")) {
    qwarn("car %s has deprecated engine.sample chunk; use audio.engine.* instead",
          carName.GetCString());
    qstring file;
    info->GetString("engine.sample", file, "");
    RAudioProducer *p = SingleSample(this, file.GetCString());
    if (p) {
      p->Load(info, "audioxxx");
      if (Loaded(p)) {
        // These figures are in rpm, the unit UpdateEngineAudio feeds to the engine sets as input.
        p->natural = info->GetFloat("engine.sample_rpm", 6000);
        p->min = 0, p->max = 20000;
        p->SetLoop(true);
        p->Play();
        p->SetVolume(0);
        p->SetCurrentSpeed(0);
      }
      // A refused producer still belongs to this method and must be deleted here.
      if (!soundSet[SS_ACCELERATE_OUT]->AddProducer(p)) delete p;
    }
  }

  qstring file;
  info->GetString("audio.skid.sample", file, "");
  // The newer key wins. If both are empty, sndSkid stays null and UpdateSkidAudio drives the skid
  // set instead.
  if (file.IsEmpty()) info->GetString("car.skid.sample", file, "");
  const struct {
    RAudioProducer **slot;
    const char *key;
  } loops[] = {{&sndSkid2, "audio.skid.sample2"},
               {&sndHorn, "audio.horn.sample"},
               {&sndWarnRpm, "audio.warn_rpm.sample"},
               {&sndIndicator, "audio.indicator.sample"}};
  // This has to come before the loop, which reuses file for the other names.
  sndSkid = SingleSample(this, file.GetCString());
  for (const auto &l : loops) {
    info->GetString(l.key, file, "");
    *l.slot = SingleSample(this, file.GetCString());
  }
  RAudioProducer *looping[] = {sndSkid, sndSkid2, sndHorn, sndWarnRpm, sndIndicator};
  // These samples start now at volume 0 and keep running. The per-frame updates make them heard by
  // raising the volume, without another Play.
  for (RAudioProducer *p : looping) {
    if (!Loaded(p)) continue;
    p->SetVolume(0);
    p->Play();
  }
  info->GetString("audio.shiftin.sample", file, "");
  sndShiftIn = SingleSample(this, file.GetCString());
  info->GetString("audio.shiftout.sample", file, "");
  sndShiftOut = SingleSample(this, file.GetCString());
  sndShiftMiss = SingleSample(this, "shift_miss.wav");
  sndStarter = SingleSample(this, "starter.wav");
  // These are not started here. With looping off, each Play sounds once.
  RAudioProducer *once[] = {sndShiftIn, sndShiftOut, sndShiftMiss, sndStarter};
  for (RAudioProducer *p : once)
    if (p) p->SetLoop(false);
}

// Every pointer is nulled as its object goes, so a second call finds nothing to free and the null
// tests in the update methods hold.
void RCar::DestroySounds() {
  RAudioProducer **singles[] = {&sndSkid,     &sndSkid2,     &sndHorn,
                                &sndWarnRpm,  &sndIndicator, &sndShiftIn,
                                &sndShiftOut, &sndShiftMiss, &sndStarter};
  for (RAudioProducer **p : singles) {
    delete *p;
    *p = nullptr;
  }
  for (int i = 0; i < MAX_SOUNDSETS; i++) {
    ownSoundSets_[i].reset();
    soundSet[i] = nullptr;
  }
}

// This touches the sets' values and nothing else; the inputs and the single samples keep their
// state until the next UpdateAudio.
void RCar::ResetAudio() {
  for (RAudioset *s : soundSet) SetValueOf(s, 0);
}

// The engine step comes first because its result tells the gear whine which set to use. Update3D
// comes last, after the values and inputs of the frame are in place. The car must have an engine,
// while a missing body just counts as speed 0.
void RCar::UpdateAudio() {
  // The frame's inputs.
  const float vis = IsHidden() ? 0.0f : 1.0f;
  const float speed = body ? body->velocity.Length() : 0;
  // Radians per second become rpm: 628.3 / 6.2831853 * 60 is about 6000.
  const float rpm = engine->rotationV / 6.2831853f * 60;
  const float torque = engine->torque;
  const float throttle = controls.throttle, brakes = controls.brakes;

  const bool on = UpdateEngineAudio(vis, speed, rpm, torque, throttle, brakes);
  UpdateWindAndWhineAudio(vis, speed, on);
  UpdateSkidAudio(vis);
  UpdateSwitchedAudio(vis);
  UpdateSurfaceAudio(vis, speed);
  UpdateBackfire(throttle, rpm);

  for (RAudioset *s : soundSet)
    if (s) s->Update3D();
}

// Splits the engine load between an accelerate and a decelerate set of the chosen view. Returns
// whether the engine counts as pulling, which is also true when the fallback set is in use.
bool RCar::UpdateEngineAudio(float vis, float speed, float rpm, float torque, float throttle,
                             float brakes) {
  // The focus car's car camera with its interior model makes every car
  // sound as heard from inside.
  const int cameraFlags = RCTX->GetCarCameraFlags();
  // The test for a negative value must stay ahead of the mask, because a value such as -1 has
  // every bit set and would pass as an interior view.
  bool inside = RCTX->GetCamMode() == 0 && RCTX->GetFocusCar() && cameraFlags >= 0 &&
                (cameraFlags & RCAM_MODEL_INCAR);
  bool on = torque > 0;

  // The engine's pair of sets; the outside accelerate set stands in for
  // an empty one.
  const int acc = inside ? SS_ACCELERATE_IN : SS_ACCELERATE_OUT;
  const int dec = inside ? SS_DECELERATE_IN : SS_DECELERATE_OUT;
  // Decides how the load is worked out. With a decelerate set it comes from the throttle above the
  // zero-torque point: throttle 0.5 against 0.2 gives 0.6. Without one it comes from torque: 100
  // gives 0.25 + 0.65 = 0.9, and from 140 up it is held at 1.
  const bool decel = !IsEmpty(soundSet[dec]);
  // Looks at the set this frame's torque calls for, so a car can fall back while coasting and not
  // while pulling.
  if (IsEmpty(soundSet[on ? acc : dec])) {
    inside = false;
    on = true;
  }

  // The load level.
  float L = decel ? ClampSound(2 * (throttle - engine->GetZeroTorqueThrottle(rpm)), 0, 1)
                  : fabsf(torque) / 400 + 0.65f;
  if (RCTX->info && RCTX->info->GetInt("dev.no_local_car_sound", 0) != 0 && !IsNetworkCar()) L = 0;

  // Brake squeal.
  RAudioset *brake = soundSet[SS_BRAKE];
  if (!IsEmpty(brake)) {
    // The value is 0 when the car stands or the brakes are released; brakes 0.5 at speed 20 give
    // 10.
    brake->SetValue(brakes * speed);
    brake->SetInput(44100);
    brake->Update3D();
  }

  // The engine sets' values.
  L = ClampSound(L, 0, 1);
  // With a decelerate set the two levels add up to 1, so a load of 0.6 leaves 0.4 for it. Without
  // one both take the same load.
  float Ldec = decel ? 1 - L : L;
  const float Lacc = L * vis;
  Ldec *= vis;
  // The view not in use is set to 0 explicitly; otherwise its last level would stay on after a
  // camera change.
  if (inside) {
    SetValueOf(soundSet[SS_ACCELERATE_OUT], 0);
    SetValueOf(soundSet[SS_DECELERATE_OUT], 0);
    SetValueOf(soundSet[SS_ACCELERATE_IN], Lacc);
    if (!IsEmpty(soundSet[SS_DECELERATE_IN])) SetValueOf(soundSet[SS_DECELERATE_IN], Ldec);
  } else {
    SetValueOf(soundSet[SS_ACCELERATE_IN], 0);
    SetValueOf(soundSet[SS_DECELERATE_IN], 0);
    SetValueOf(soundSet[SS_ACCELERATE_OUT], Lacc);
    SetValueOf(soundSet[SS_DECELERATE_OUT], Ldec);
  }

  // The engine sets' input, with the shift jitter.
  const float j = engine->jitterShaker.value;
  // Silent sets get the input too, so a set that becomes audible already has the current rpm.
  for (int i = SS_ACCELERATE_OUT; i <= SS_DECELERATE_IN; i++) SetInputOf(soundSet[i], rpm + j);
  return on;
}

void RCar::UpdateWindAndWhineAudio(float vis, float speed, bool on) {
  // The jitter is in rpm, while the gearbox turns in radians per second, hence the factor 2 pi /
  // 60 below: 100 rpm become about 10.47. Without a gearbox the whine follows the jitter alone.
  const float j = engine->jitterShaker.value;
  // Wind.
  SetInputOf(soundSet[SS_WIND], speed);
  // The wind reaches 1 at speed 100 and is not capped here.
  SetValueOf(soundSet[SS_WIND], speed * 0.01f * vis);

  // Gear whine.
  const float gw =
      driveLine->gearbox ? driveLine->gearbox->rotationV + j * 0.10471976f : j * 0.10471976f;
  SetInputOf(soundSet[SS_GEARWHINE], gw);
  SetInputOf(soundSet[SS_GEARWHINE_OFF], gw);
  // Rotation 200 gives 0.5 + 0.15 = 0.65, and the cap takes hold from 340.
  float G = fabsf(gw) * 0.0025f + 0.15f;
  if (G > 1) G = 1;
  // Removes the 0.15 floor from a standing car. The factor is 0.4 at speed 2 and reaches 1 at 5,
  // so the level does not jump there.
  if (speed < 5) G *= speed * 0.2f;
  const float Gv = ClampSound(G, 0, 1) * vis;
  // With no off set, the one whine set sounds under power and on the overrun alike. Otherwise
  // exactly one of the two gets the level and the other gets 0.
  if (IsEmpty(soundSet[SS_GEARWHINE_OFF])) {
    SetValueOf(soundSet[SS_GEARWHINE], Gv);
  } else {
    SetValueOf(soundSet[SS_GEARWHINE], on ? Gv : 0);
    SetValueOf(soundSet[SS_GEARWHINE_OFF], on ? 0 : Gv);
  }
}

void RCar::UpdateSkidAudio(float vis) {
  // Skids.
  const bool focusView = this == RCTX->GetFocusCar() && RCTX->GetCamMode() == 0;
  if (wheelCount > 0) {
    // Magnitudes are summed so that wheels sliding opposite ways don't cancel out. Four wheels at
    // 0.25 sum to 1 and give volume 0.5.
    float sumLat = 0, sumLong = 0;
    for (int i = 0; i < wheelCount; i++) {
      sumLat += fabsf(wheel[i]->skidLat);
      sumLong += fabsf(wheel[i]->skidLong);
    }
    // sndSkid picks the method: without it sndSkid2 is left alone too, and the skid set takes both
    // kinds of slip.
    if (sndSkid) {
      const struct {
        RAudioProducer *p;
        float volume;
      } skids[] = {{sndSkid2, sumLong * 0.5f * vis}, {sndSkid, sumLat * 0.5f * vis}};
      for (const auto &s : skids) {
        if (!s.p) continue;
        s.p->SetVolume(s.volume);
        // Chosen anew each frame, because the focus car and the camera mode can change while the
        // sample runs.
        if (focusView) {
          s.p->GetChannel()->Set2D();
        } else {
          s.p->GetChannel()->Set3D();
          PlaceAtBody(s.p, this);
        }
      }
    } else {
      // Here the slip goes into the input and the value stays 1, so hiding the car works through
      // an input of 0. Sums of 4 and 2 give 3.
      SetInputOf(soundSet[SS_SKID], ClampSound((sumLat + sumLong) * 0.5f * vis, 0, 10));
      SetValueOf(soundSet[SS_SKID], 1);
    }
  }
}

void RCar::UpdateSwitchedAudio(float vis) {
  // Horn, rev warning, indicator: heard while on.
  const bool indicating =
      controls.indicatorLeft != 0 || controls.indicatorRight != 0 || controls.hazardLights != 0;
  // The gearbox is asked for its warning only if there is a warning sample, so a car without one
  // needs no gearbox here.
  const struct {
    RAudioProducer *p;
    bool on;
  } switched[] = {{sndHorn, controls.horn != 0},
                  {sndWarnRpm, sndWarnRpm && gearbox->IsWarningActive()},
                  {sndIndicator, indicating}};
  for (const auto &s : switched) {
    if (!s.p) continue;
    if (s.on) {
      s.p->SetVolume(vis);
      PlaceAtBody(s.p, this);
    } else {
      // The sample is muted, not stopped, so it can be heard again without a new Play.
      s.p->SetVolume(0);
    }
  }

  // The gearbox starts the shift sounds; they follow the body.
  PlaceAtBody(sndShiftOut, this);
  PlaceAtBody(sndShiftIn, this);
}

void RCar::UpdateSurfaceAudio(float vis, float speed) {
  // The surfaces under the focus car's wheels.
  if (this == RCTX->GetFocusCar() && wheelCount > 0) {
    // The surface sets belong to the context, not to a car, so one car at a time may write them. A
    // wheel with neither surface nor contact is left out, and the shares then add up to less than
    // 1.
    int count[RSurfaceType::TYPES] = {};
    for (int i = 0; i < wheelCount; i++) {
      const RSurfaceInfo &s = wheel[i]->surfaceInfo;
      // A surface type out of range counts as road.
      if (s.surface)
        count[s.surface->type < RSurfaceType::TYPES ? s.surface->type : 0]++;
      else if (wheel[i]->contactFlags & RWheel::CONTACT)
        count[0]++;
    }
    // Types with no wheel on them are written as well, so a surface the car has just left drops to
    // 0.
    for (int i = 0; i < RSurfaceType::TYPES; i++) {
      RAudioset *S = RCTX->surfaceSounds[i];
      if (!S) continue;
      // One wheel of four gives 0.25; at speed 2.5 the fade below halves that to 0.125.
      float v = float(count[i]) / float(wheelCount);
      if (speed < 5) v *= speed * 0.2f;
      S->car = this;
      S->SetValue(v * vis);
      S->SetInput(speed);
    }
  }
}

void RCar::UpdateBackfire(float throttle, float rpm) {
  // One backfire per lift of the throttle, inside the rpm window.
  if (!IsHidden()) {
    // Throttle above 0.2 arms the backfire and throttle below 0.2 spends it; at exactly 0.2
    // nothing changes. While the car is hidden the state is kept as it was.
    if (throttle < 0.2f && backfireArmed == 1) {
      if (float(backfireMinRpm) < rpm && rpm < float(backfireMaxRpm)) {
        for (int i = 0; i < exhaustCount; i++) exhaust[i]->Update();
        RAudioset *off = soundSet[SS_THROTTLE_OFF];
        // The exhausts are updated for network cars as well, but the sound is left to cars that
        // are not.
        if (!IsNetworkCar() && off) {
          off->flags &= ~RAudioset::CONTROLLED;
          if (RAudioProducer *p = off->GetProducerCount() > 0 ? off->GetProducer(0) : nullptr) {
            p->SetLoop(false);
            p->Play();
          }
        }
      }
      // Spent even when the rpm was outside the window, so revs drifting into it later in the same
      // lift cause no backfire.
      backfireArmed = 0;
    } else if (throttle > 0.2f) {
      backfireArmed = 1;
    }
  }
}
