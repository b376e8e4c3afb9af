// Process nodes stepped at a fixed interval by a process list, and faders
// that move a value between 0 and a target over a duration (times in ms).
#pragma once

#include "vendax/core/qtimer.h"

class PProcessList;

class PProcessNode {
public:
  explicit PProcessNode(PProcessList *list); // goes to the head of the list
  virtual ~PProcessNode() = default;
  PProcessNode(const PProcessNode &) = delete;
  PProcessNode &operator=(const PProcessNode &) = delete;

  virtual void Process(int time, int dt); // forwards to the next node
  virtual void DbgPrint(const char *text);

  PProcessNode *next = nullptr;
  PProcessList *list;
};

class PProcessList {
public:
  explicit PProcessList(int interval);
  PProcessList(const PProcessList &) = delete;
  PProcessList &operator=(const PProcessList &) = delete;

  void Run();              // starts the timer when stopped, then ProcessTo its time
  void ProcessTo(int now); // whole intervals up to now; a step back only resets
  PProcessNode *PushFront(PProcessNode *node); // the former head (the node when empty)

  int lastTime = 0;
  int interval;
  QTimer timer;
  PProcessNode *head = nullptr;
};

class PFader : public PProcessNode {
public:
  enum { FADE_OUT = 0, FADE_IN = 1 };

  explicit PFader(PProcessList *list);
  void Process(int time, int dt) override;
  void DbgPrint(const char *text) override;

  int mode = FADE_IN;
  int duration = 1000;
  float target = 1;
  int startTime = -1; // -1: idle
  float value = 0;
};

class PTimedFader {
public:
  enum { FADE_OUT = 0, FADE_IN = 1 };

  PTimedFader();
  ~PTimedFader();
  PTimedFader(const PTimedFader &) = delete;
  PTimedFader &operator=(const PTimedFader &) = delete;

  int Update();     // the timer's elapsed ms; sets the value
  float GetValue(); // Update, then the value
  void FadeIn();
  void FadeOut();

  int mode = FADE_IN;
  int duration = 1000;
  QTimer *timer;
  int endMarker = -1; // -1 once a fade completed
  float value = 0;
};
