// Up to three windscreen wipers: each a model mounted at a point of the body,
// tilted about its x axis, sweeping between two angles while the wiper mode
// runs (Interval rests between sweeps; a stop request ends the sweep at the
// next return stroke).
#pragma once

class QInfo;
class RCar;
class RModel;

class RWipers {
public:
  enum { MAX_WIPERS = 3 };
  enum { OFF, INTERVAL, NORMAL, FAST }; // mode

  struct Wiper {
    float minAngle = 0, maxAngle = 180; // degrees
    float xa = 20;                      // tilt, degrees
    float x = 0, y = 0, z = 0;          // mount, body axes
    float angle = 0;                    // radians
    float direction = 0;
    RModel *model = nullptr; // owned
  };

  explicit RWipers(RCar *car);
  ~RWipers();
  RWipers(const RWipers &) = delete;
  RWipers &operator=(const RWipers &) = delete;

  bool Load(QInfo *info, const char *prefix); // null prefix: "wipers"; always true
  void Update();                              // once a frame
  void NextMode();
  static const char *GetModeName(int mode);

  RCar *car;
  int mode = OFF;
  bool stopping = false;
  int count = 0;
  Wiper wiper[MAX_WIPERS];
  int startTime = 0; // simulated ms the sweep cycle started
  float pause = 0;   // Interval: the phase up to which the wipers rest
};
