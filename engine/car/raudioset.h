// A sound set: up to ten looping samples of the audio manager that together
// make one sound of a car (engine under load, wind, skid) or of the
// environment (rain). One control value (how loud, smoothed) and one input
// (an engine or wheel speed) drive all of them; the set places them at its
// car's body.
#pragma once

#include "vendax/core/qstring.h"

class QInfo;
class RAudioProducer;
class RCar;

// On a line of its own: a frame reads the first 56 bytes of every set (its
// first producer among them), and a set astride two lines costs two misses.
class alignas(64) RAudioset {
public:
  enum { MAX_PRODUCERS = 10 };
  enum { CONTROLLED = 0x1, IN_CAR_2D = 0x2 }; // flags

  // The name is kept, not copied: a text that outlives the set.
  RAudioset(RCar *car, const char *name);
  ~RAudioset(); // deletes the producers
  RAudioset(const RAudioset &) = delete;
  RAudioset &operator=(const RAudioset &) = delete;

  bool Load(QInfo *info); // the keys under "audio.<name>"; always true
  bool AddProducer(RAudioProducer *producer);
  void SetValue(float x); // smoothed
  void SetInput(float x) { input = x; }
  void Update3D();
  void SetFirstVolume(float x);

  const char *GetName() const { return name_; }
  int GetProducerCount() const { return producerCount_; }
  RAudioProducer *GetProducer(int i) const { return producer_[i]; }

  RCar *car; // followed, not owned
  int flags = CONTROLLED;

private:
  // Beside the flags: a frame looks at every set, most of them empty.
  int producerCount_ = 0;

public:
  float volume = 1;
  float value = 0;
  float smoothed = 0;
  float smoothing = 0.0001f;
  int pitchMode = 0; // 0 from the input, 1 each sample's natural speed, else 0
  float input = 0;
  float pitchScale = 1, pitchOffset = 0;

private:
  RAudioProducer *producer_[MAX_PRODUCERS] = {};
  const char *name_;
};
