#include "kzm/gl/dfps.h"

#include "vendax/core/log.h"
#include "vendax/core/qaverage.h"
#include "vendax/core/qtimer.h"

#include <new>

DFPS::DFPS(int method) : method(method) {
  timer = new (std::nothrow) QTimer;
  if (!timer) qerr("DFPS ctor: Can't create timer");
  else timer->Start();
  if (method == 0) window = 200;
  else if (method == 1) average = new QAverage(60);
  else qwarn("DFPS: unknown method (%d)", method);
}

DFPS::~DFPS() {
  delete timer;
  delete average;
}

void DFPS::AddFrame() {
  if (!timer) return;
  if (method == 1) {
    int now = timer->GetMilliSeconds();
    average->Add(float(now - lastTime));
    lastTime = now;
  } else if (method == 0) {
    frames++;
    lastTime = timer->GetMilliSeconds();
  }
}

float DFPS::GetFPS() {
  if (method == 1) {
    float a = average->GetAverage();
    return a == 0 ? 0 : 1000.0f / a;
  }
  if (method != 0 || lastTime == 0) return 0;
  float fps = float(int((long long)frames * 100000 / lastTime)) / 100.0f;
  if (lastTime >= window && timer) {
    timer->AdjustMilliSeconds(-window / 2);
    frames /= 2;
  }
  return fps;
}

void DFPS::Reset() {
  if (timer) timer->Restart();
  frames = 0;
  lastTime = 0;
}
