// Frame-rate meter. Method 0 counts frames over a window that is halved when
// it reaches 200 ms; method 1 averages the last 60 frame times.
#pragma once

class QTimer;
class QAverage;

class DFPS {
public:
  explicit DFPS(int method = 0);
  ~DFPS();
  DFPS(const DFPS &) = delete;
  DFPS &operator=(const DFPS &) = delete;

  void AddFrame();
  float GetFPS();
  void Reset();

private:
  QTimer *timer_;
  QAverage *average_ = nullptr;
  int frames_ = 0;
  int lastTime_ = 0;
  int method_;
  int window_ = 0;
};
