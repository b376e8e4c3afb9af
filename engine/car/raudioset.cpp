/*
 * Loads samples from the settings and turns one loudness and one input into the volume, pitch and
 * position of each. Load fills the producer list, SetValue and SetInput store the controls, and
 * Update3D reads them, so a control set after Update3D is heard only at its next call. The flags
 * steer both Load and Update3D and have to be set before Load.
 */
#include "engine/car/raudioset.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/raudiosample.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkfiles.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cctype>
#include <string>

RAudioset::RAudioset(RCar *car_, const char *name) : car(car_), name_(name ? name : "") {}

RAudioset::~RAudioset() {
  for (int i = 0; i < producerCount_; i++) delete producer_[i];
}

bool RAudioset::Load(QInfo *info) {
  std::string s = std::string("audio.") + name_;
  volume = info->GetFloat((s + ".volume").c_str(), 1);
  smoothing = 0.1f;
  pitchScale = info->GetFloat((s + ".pitch_scale").c_str(), 1);
  pitchOffset = info->GetFloat((s + ".pitch_offset").c_str(), 0);
  for (int i = 0; i < MAX_PRODUCERS; i++) {
    std::string prefix = s + ".smp" + std::to_string(i);
    std::string key = prefix + ".sample";
    // The first missing index ends the list: with smp0 and smp2 present, only smp0 loads.
    if (!info->PathExists(key.c_str())) break;
    std::string file = info->GetStringTemp(key.c_str(), "");
    for (char &c : file) c = char(tolower(static_cast<unsigned char>(c)));
    const char *path = car ? vkFindDataFile(file.c_str(), car->GetCarDir(), "data/audio")
                           : vkFindDataFile(file.c_str(), "data/audio");
    RAudioProducer *p = new RAudioProducer(path);
    p->Load(info, prefix.c_str());
    if (p->GetSample() && p->GetSample()->GetSound()) {
      if (flags & CONTROLLED) {
        p->SetLoop(true);
        p->Play();
        p->GetChannel()->Set3DSpread(90);
      }
      p->SetCurrentSpeed(0);
    }
    // A refused producer still belongs to this method, so it is deleted here; a stored one belongs
    // to the set.
    if (!AddProducer(p)) delete p;
  }
  return true;
}

bool RAudioset::AddProducer(RAudioProducer *p) {
  if (producerCount_ >= MAX_PRODUCERS) {
    qwarn("RAudioset:AddProducer(); already full");
    return false;
  }
  producer_[producerCount_++] = p;
  return true;
}

void RAudioset::SetValue(float x) {
  // Each call moves a fraction of the way to x: at a smoothing of 0.1, x = 1 from rest gives 0.1,
  // then 0.19, then 0.271.
  smoothed = (1 - smoothing) * smoothed + smoothing * x;
  value = smoothed;
}

void RAudioset::Update3D() {
  // An empty set has nothing to place.
  if (!car || producerCount_ == 0) return;
  DVector3 p = car->body ? car->body->position : DVector3(0, 0, 0);
  DVector3 v = car->GetVelocity();
  psnd::Vector position{p.x, p.y, p.z}, velocity{v.x, v.y, v.z};
  // Seen from its own car camera the car's sets play in 2-D.
  const bool inCar = (flags & IN_CAR_2D) && car == RCTX->GetFocusCar() && RCTX->GetCamMode() == 0;
  for (int i = 0; i < producerCount_; i++) {
    RAudioProducer *pr = producer_[i];
    QSampleChannel *channel = pr->GetChannel();
    if (flags & IN_CAR_2D) {
      if (inCar)
        channel->Set2D();
      else
        channel->Set3D();
    }
    if (!(flags & CONTROLLED)) {
      channel->Set3DAttributes(&position, &velocity);
      pr->SetVolume(volume);
      continue;
    }
    float f = 0, audible = 0;
    pr->CalcVolume(input, &f, &audible);
    float vol = value * f * volume;
    pr->SetVolume(vol);
    // A silent sample keeps its last speed and position until it is audible again.
    if (vol > 0) {
      // In mode 0 a pitchScale of 2 and a pitchOffset of 100 turn an input of 300 into a speed of
      // 700.
      float speed = pitchMode == 1   ? pr->natural
                    : pitchMode == 0 ? pitchScale * input + pitchOffset
                                     : 0;
      pr->SetCurrentSpeed(speed);
      if (pr->GetSample() && pr->GetSample()->GetSound())
        channel->Set3DAttributes(&position, &velocity);
    }
  }
}

void RAudioset::SetFirstVolume(float x) {
  if (producerCount_ > 0) producer_[0]->volume = x * 255;
}
