/*
 * Measures frames per second from a QTimer in milliseconds. AddFrame feeds either a frame count or
 * a running average of frame times, depending on the method; GetFPS turns that into a rate and,
 * under method 0, also shrinks the window, so reading it changes the state.
 */
#include "kzm/gl/dfps.h"

#include "vendax/core/log.h"
#include "vendax/core/qaverage.h"
#include "vendax/core/qtimer.h"

#include <new>

DFPS::DFPS(int method) : method_(method) {
  timer_ = new (std::nothrow) QTimer;
  if (!timer_)
    qerr("DFPS ctor: Can't create timer");
  else
    timer_->Start();
  if (method == 0)
    window_ = 200;
  else if (method == 1)
    average_ = new QAverage(60);
  else
    qwarn("DFPS: unknown method (%d)", method);
}

DFPS::~DFPS() {
  delete timer_;
  delete average_;
}

void DFPS::AddFrame() {
  if (!timer_) return;
  if (method_ == 1) {
    int now = timer_->GetMilliSeconds();
    average_->Add(float(now - lastTime_));
    lastTime_ = now;
  } else if (method_ == 0) {
    frames_++;
    lastTime_ = timer_->GetMilliSeconds();
  }
}

float DFPS::GetFPS() {
  if (method_ == 1) {
    float a = average_->GetAverage();
    return a == 0 ? 0 : 1000.0f / a;
  }
  if (method_ != 0 || lastTime_ == 0) return 0;
  // Cut to whole hundredths: 7 frames in 130 ms give 700000 / 130 = 5384, hence 53.84.
  float fps = float(int((long long)frames_ * 100000 / lastTime_)) / 100.0f;
  if (lastTime_ >= window_ && timer_) {
    timer_->AdjustMilliSeconds(-window_ / 2);
    frames_ /= 2;
  }
  return fps;
}

void DFPS::Reset() {
  if (timer_) timer_->Restart();
  frames_ = 0;
  lastTime_ = 0;
}
