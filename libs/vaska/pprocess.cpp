/*
 * Runs linked process nodes in fixed time steps taken from a timer, and computes linear fades. Run
 * reads the timer and ProcessTo turns the elapsed time into whole steps for the nodes. PFader gets
 * its time from those steps, while PTimedFader has its own timer and is brought up to date when
 * its value is asked for.
 */
#include "vaska/pprocess.h"

#include "vendax/core/log.h"

PProcessNode::PProcessNode(PProcessList *list_) : list(list_) {
  if (list) list->PushFront(this);
}

void PProcessNode::Process(int time, int dt) {
  if (next) next->Process(time, dt);
}

void PProcessNode::DbgPrint(const char *text) { qdbg("PProcessNode() %s\n", text); }

PProcessList::PProcessList(int interval_) : interval(interval_) {}

PProcessNode *PProcessList::PushFront(PProcessNode *node) {
  PProcessNode *old = head;
  node->next = head;
  head = node;
  return old ? old : node;
}

void PProcessList::Run() {
  if (!timer.IsRunning()) timer.Start();
  ProcessTo(timer.GetMilliSeconds());
}

void PProcessList::ProcessTo(int now) {
  if (now < lastTime) {
    lastTime = now;
    return;
  }
  if (interval <= 0) return; // no step size, nothing to count in
  // Only whole steps run and the rest carries over: with interval 10, lastTime 0 and now 25, two
  // steps run, lastTime becomes 20 and 5 ms wait for the next call.
  int n = (now - lastTime) / interval;
  for (int i = 0; i < n; i++) {
    lastTime += interval;
    for (PProcessNode *node = head; node; node = node->next) node->Process(lastTime, interval);
  }
}

PFader::PFader(PProcessList *list_) : PProcessNode(list_) {}

void PFader::Process(int time, int dt) {
  if (startTime == -1) {
    value = mode == FADE_IN ? target : 0;
    return;
  }
  int e = time - startTime;
  float p;
  if (e < 0) {
    p = 0;
  } else {
    p = 1;
    if (e > duration)
      startTime = -1;
    else if (duration >= 1)
      p = float(e) / float(duration);
  }
  // With target 80, duration 200 and e 50, p is 0.25, so a fade in gives 20 and a fade out 60.
  value = mode == FADE_IN ? target * p : target * (1 - p);
  if (next) next->Process(e, dt);
}

void PFader::DbgPrint(const char *) { qdbg("PFader\n"); }

PTimedFader::PTimedFader() : timer(new QTimer) {}

PTimedFader::~PTimedFader() { delete timer; }

int PTimedFader::Update() {
  int t = timer->GetMilliSeconds();
  float p;
  if (t < 0) {
    p = 0;
  } else {
    p = 1;
    if (t > duration)
      endMarker = -1;
    else if (duration >= 1)
      p = float(t) / float(duration);
  }
  value = mode == FADE_IN ? p : 1 - p;
  return t;
}

float PTimedFader::GetValue() {
  // The value is only as fresh as the last Update, so it is recomputed from the timer first.
  Update();
  return value;
}

void PTimedFader::FadeIn() {
  mode = FADE_IN;
  timer->Restart();
}

void PTimedFader::FadeOut() {
  mode = FADE_OUT;
  timer->Restart();
}
