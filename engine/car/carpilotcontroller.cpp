/*
 * Turns the car's steering angle and gear into the bone matrices of the driver figure. Init reads
 * the clip numbers and speeds from the car's info and sets a flag for each part that can be
 * animated; it must have returned true before Update is called. Each Update first starts a gesture
 * if the gear differs from the last one handled, then advances the controller, sets the steering
 * clip from the wheel and poses the skeleton. The controller's entries point at layers inside the
 * gestures kept here.
 */
#include "engine/car/carpilotcontroller.h"

#include "engine/car/rcar.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsteer.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "kzm/anim/dskeleton.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cmath>

// The members are built in declaration order, the reverse of playing order, so each layer can be
// given the address of the one that follows it. Because of these inner pointers a Gesture must
// stay where it is in memory, which is why the vector holds unique_ptrs.
CarPilotController::Gesture::Gesture(float blendSpeed, float shiftSpeed)
    : blendOut(0, blendSpeed), back(1, shiftSpeed, &blendOut), play(1, shiftSpeed, &back),
      blendIn(1, blendSpeed, &play) {
  blendOut.Keep();
  back.Keep();
  play.Keep();
  blendIn.Keep();
}

DAnimLayer *CarPilotController::Gesture::Restart() {
  play.SetCount(1);
  back.SetCount(1);
  return &blendIn;
}

void CarPilotController::Gesture::BlendOut() {
  // The last layer of the chain knows the entry for as long as the gesture plays, whichever layer
  // is current. Null means idle, and a gesture already blending out is left alone.
  DAnimController::BlendObject *entry = blendOut.GetEntry();
  if (entry && entry->GetLayer() != &blendOut) entry->SetLayer(&blendOut);
}

void CarPilotController::Gesture::End() {
  if (DAnimController::BlendObject *entry = blendOut.GetEntry()) entry->ClearLayers();
}

// The controller goes first: its entries may still hold gestures.
CarPilotController::~CarPilotController() { delete controller; }

bool CarPilotController::Init(RCar *car_, RModel *model_, QInfo *info) {
  car = car_;
  model = model_;
  steer = car->steer;
  gearbox = car->gearbox;
  lastGear = gearbox ? gearbox->curGear : 0;
  controller = new DAnimController();
  if (!model || !model->skin || !model->animation) {
    if (model) model->FreeAnimation();
    return false;
  }
  DAnimation *animation = model->animation;
  const int clips = animation->GetSequenceCount();

  const int s = info->GetInt("pilot.body.model.animation.steer_seq", -1);
  if (s >= 0 && s < clips) {
    float r =
        float(info->GetInt("pilot.body.model.animation.steer_range", 200)) / 57.2957763671875f;
    // Keeps the division below away from zero. A range of 200 degrees is 3.49 rad, so a 2 s clip
    // moves 0.57 s per radian; a negative range gives a negative scale and runs the clip the other
    // way.
    if (fabsf(r) < 1) r = 1;
    DAnimSequence *clip = animation->GetSequence(s);
    steerScale = clip->GetDuration() / r;
    const float lock = steer ? steer->lock : 0;
    controller->AddLayer(clip, new DAnimLayerTimeConstraint(lock * 0.5f * fabsf(steerScale)), -1);
    steerEntry = int(controller->GetEntries().size()) - 1;
    controller->SetEnabled(true);
    flags |= STEERING;
  }

  shiftMode = info->GetInt("pilot.body.model.animation.shiftmode", -1);
  if (shiftMode == SHIFT_SEQUENTIAL) {
    const int u = info->GetInt("pilot.body.model.animation.seq_up_seq", -1);
    const int d = info->GetInt("pilot.body.model.animation.seq_down_seq", -1);
    if (u >= 0 && u < clips && d >= 0 && d < clips) {
      shiftSequences.push_back({u, 0, d});
      flags |= SHIFTING;
    }
  } else if (shiftMode == SHIFT_MANUAL) {
    qwarn("CarPilotController::Init() Manual gear-mode NYI.");
  }
  shiftSpeedFactor = info->GetFloat("pilot.body.model.animation.shiftspeed_factor", 1);
  blendSpeedFactor = info->GetFloat("pilot.body.model.animation.blendspeed_factor", 1);
  if (shiftSpeedFactor < 0) shiftSpeedFactor = 0.01f;
  if (blendSpeedFactor < 0) blendSpeedFactor = 0.01f;
  if (flags & SHIFTING) {
    for (int i = 0; i < 2; i++)
      gestures.push_back(std::make_unique<Gesture>(blendSpeedFactor, shiftSpeedFactor));
    // The steering clip and a finished gesture the next update takes away.
    controller->Reserve(int(gestures.size()) + 2);
  }
  return true;
}

const float *CarPilotController::Update(int elapsedMs) {
  if (flags & SHIFTING) {
    const int g = gearbox->curGear;
    if (g != lastGear) StartShift(g);
    controller->Update(float(elapsedMs) * 0.001f);
  }
  if (flags & STEERING) {
    // The steering entry stays first: shift entries come after it and go.
    DAnimController::BlendObject *entry = controller->GetEntries()[size_t(steerEntry)];
    if (entry->GetLayer()) entry->GetLayer()->Update(steer->angle * steerScale);
  }
  model->skeleton->Animate(model->animation, controller);
  return model->skeleton->GetBoneMatrixArray();
}

void CarPilotController::StartShift(int g) {
  // Returns without touching lastGear, so Update calls again each frame and the gesture starts
  // once the gearbox has finished shifting.
  if (gearbox->IsShifting()) return;
  if (shiftMode == SHIFT_SEQUENTIAL && !shiftSequences.empty()) {
    const ShiftSequence &s = shiftSequences.front();
    // Two gestures blending in at once hold each other's weight down and
    // neither ever gets there: the new one takes over.
    for (auto &gesture : gestures)
      if (gesture->IsBlendingIn()) gesture->BlendOut();
    auto free = std::find_if(gestures.begin(), gestures.end(),
                             [](const auto &gesture) { return !gesture->IsPlaying(); });
    if (free == gestures.end() && gestures.size() < size_t(MAX_GESTURES)) {
      gestures.push_back(std::make_unique<Gesture>(blendSpeedFactor, shiftSpeedFactor));
      // push_back may have moved the vector's storage, so the iterator is taken anew.
      free = gestures.end() - 1;
      controller->Reserve(int(gestures.size()) + 2);
    }
    if (free == gestures.end()) {
      free = gestures.begin(); // the oldest
      (*free)->End();
    }
    // Last, as the newest.
    std::rotate(free, free + 1, gestures.end());
    // Needs the old lastGear: 2 to 3 plays the up clip, 3 to 2 the down clip.
    controller->AddLayer(model->animation->GetSequence(lastGear < g ? s.up : s.down),
                         gestures.back()->Restart(), -1);
  }
  lastGear = g;
}

void CarPilotController::PaintDebug(const DMatrix4 &m) {
  if (model && model->skeleton) model->skeleton->Draw(&m);
}
