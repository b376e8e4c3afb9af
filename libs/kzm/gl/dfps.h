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
  QTimer *timer;
  QAverage *average = nullptr;
  int frames = 0;
  int lastTime = 0;
  int method;
  int window = 0;
};
