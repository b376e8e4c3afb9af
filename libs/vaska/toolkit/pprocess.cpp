/*
 * Steps a chain of nodes in whole intervals and computes fades over a duration. A node given a
 * list puts itself at the head when built; Run passes the timer's reading to ProcessTo, which
 * calls Process for the intervals that have elapsed. PFader takes its time from those calls, while
 * PTimedFader reads its own timer; both get their progress from FadePart.
 */
#include "vaska/toolkit/pprocess.h"

#include "vendax/core/log.h"

namespace {

// The part of a fade done after elapsed ms: 0 before the start, 1 once past
// the duration (which also ends the fade), linear between.
float FadePart(int elapsed, int duration, bool *ended) {
  if (elapsed < 0) return 0;
  if (elapsed > duration) {
    *ended = true;
    return 1;
  }
  // A duration of 0 would divide by zero at elapsed 0, so it counts as done.
  return duration >= 1 ? float(elapsed) / float(duration) : 1;
}

} // namespace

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
  // The remainder carries over, because lastTime advances only by whole intervals: from 0 to 37
  // with an interval of 10, nodes run at 10, 20 and 30, and the last 7 ms wait for the next call.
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
  bool ended = false;
  float p = FadePart(e, duration, &ended);
  // Going idle causes no jump: the idle branch above gives the same end value, target after a fade
  // in and 0 after a fade out.
  if (ended) startTime = -1;
  value = mode == FADE_IN ? target * p : target * (1 - p);
  if (next) next->Process(e, dt);
}

void PFader::DbgPrint(const char *) { qdbg("PFader\n"); }

PTimedFader::PTimedFader() : timer(new QTimer) {}

PTimedFader::~PTimedFader() { delete timer; }

int PTimedFader::Update() {
  int t = timer->GetMilliSeconds();
  bool ended = false;
  float p = FadePart(t, duration, &ended);
  if (ended) endMarker = -1;
  value = mode == FADE_IN ? p : 1 - p;
  return t;
}

float PTimedFader::GetValue() {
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
