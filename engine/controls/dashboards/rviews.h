// Dashboards: a car's set of up to four views (RViews), each a list of up to
// 100 image elements (RViewElt) that show one of 52 named car variables as a
// picture, a turning needle, a sliding or clipped bar, a digit strip cut
// from a glyph image or a lap-time text; and the shift-light table
// (RViewRPMWarningMatrix) from the car's "dash.crv".
//
// Everything a frame needs (variable indices, window scaling, textures) is
// settled at load; painting allocates nothing and looks up nothing by name.
// RViews::Update runs in the 1 ms step (the sample-and-hold values); the
// painter reads those floats on the main thread, as whole atomic values.
#pragma once

#include "vendax/core/qstring.h"

#include <atomic>
#include <cstdint>
#include <vector>

class QCurve;
class QInfo;
class QPath;
class QTimer;
class RCar;
class RView;
class RViews;

// Sample-and-hold of one float: the value is taken every period seconds and
// held in between; the first update samples at once.
class PSampleHold {
public:
  explicit PSampleHold(float period) : period_(period) {}
  void Update(float value, float dt) {
    countdown_ -= dt;
    if (countdown_ < 0) {
      countdown_ = period_;
      held_.store(value, std::memory_order_relaxed);
    }
  }
  float GetValue() const { return held_.load(std::memory_order_relaxed); }

private:
  std::atomic<float> held_{0};
  float countdown_ = 0;
  float period_;
};

// The engine speed at which each of ten lights comes on, per gear row
// (row 0: first forward gear).
class RViewRPMWarningMatrix {
public:
  enum { GEARS = 10, LEDS = 10 };

  bool Load(const char *fileName); // false, table unchanged, without the file
  void SetRPM(int gear, int led, float rpm);
  float GetRPM(int gear, int led) const { return rpm_[gear][led]; }
  void DbgPrint(const char *label) const;

private:
  float rpm_[GEARS][LEDS] = {};
};

class RViewElt {
public:
  enum { STATIC = 1, ANGULAR = 2, TIME = 3, LINEAR = 4, CLIP = 5, DIGITAL = 6 };
  enum : uint32_t { FLAG_3D = 1, FLAG_HORIZONTAL = 2, FLAG_INVERT = 4 };
  enum { FORMAT_SIMPLE, FORMAT_TIME, FORMAT_RELATIVE_TIME, FORMAT_FLOAT_1, FORMAT_TIME_OF_DAY };
  enum { VARIABLES = 52 };
  // Variables used by name in the code.
  enum {
    VAR_RPM = 0,
    VAR_LAPTIME = 1,
    VAR_BESTTIME = 2,
    VAR_GEAR = 3,
    VAR_VELOCITY = 4,
    VAR_LAP = 5,
    VAR_VELOCITY_WC = 6,
    VAR_GEARBOX_VEL = 12,
    VAR_ODOMETER = 14,
    VAR_MZ = 17,
    VAR_RPM_WARNING_MATRIX = 48,
  };

  explicit RViewElt(RView *view);
  ~RViewElt();
  RViewElt(const RViewElt &) = delete;
  RViewElt &operator=(const RViewElt &) = delete;

  bool Load(QInfo *info, const char *path);
  static int FindVariable(const char *name); // -1, with a warning, unknown
  static const char *GetVariableName(int index);
  float GetRawValue(int variable = -1);
  float GetValue(int variable = -1);
  int GetIntValue();
  float GetAngle();
  float GetOffset();
  float GetClip();
  void UpdateSampleHold(float dt);
  // The digital element's text of a value, into buf (at least 64 bytes).
  void FormatDigits(float v, char *buf, int size) const;
  // The time element's text of a time in ms.
  static void FormatTime(int ms, char *buf, int size);
  void Paint();

  RView *view;
  int type = 0;
  uint32_t flags = 0;
  float position[3] = {0, 0, 0};
  float size[2] = {0, 0};
  float pivot[3] = {0, 0, 0};
  float rotation[3] = {0, 0, 0};
  float normal[3] = {0, 0, 1};
  QTimer *flashTimer = nullptr;
  int flashDuration = 0;
  PSampleHold *sampleHold = nullptr;
  QCurve *map = nullptr;
  int ledIndex = 0;
  int texture = 0;
  int digitFormat = FORMAT_SIMPLE;
  int srcCharWid = 0, srcCharHgt = 0;
  int srcCharX = 0, srcCharY = 0;
  float charWid = 0, charHgt = 0;
  float charAdvance = 0;
  int digits = 1;
  int variable = 0;
  float minimum = -99999, maximum = 99999;
  float minValue = 0, maxValue = 0;
  float minAngle = 0, maxAngle = 0;
  float minOffset = 0, maxOffset = 0;
  float factor = 1;

private:
  RCar *Car() const;
  void PaintQuad();
  void PaintDigits();
  void PaintTime();
  float pixelAspect_ = 1; // resolution.aspect at load
};

class RView {
public:
  enum { MAX_ELEMENTS = 100 };

  explicit RView(RViews *owner) : owner(owner) {}
  ~RView();
  RView(const RView &) = delete;
  RView &operator=(const RView &) = delete;

  bool Load(QInfo *info, const char *prefix);
  void Paint2D();
  void Paint3D();

  RViews *owner;
  RViewElt *elements[MAX_ELEMENTS] = {};
  int elementCount = 0;
  qstring name;
};

class RViews {
public:
  enum { MAX_VIEWS = 4 };

  explicit RViews(RCar *car);
  ~RViews();
  RViews(const RViews &) = delete;
  RViews &operator=(const RViews &) = delete;

  bool Load(QInfo *info);
  void Update(float dt); // in the 1 ms step
  RView *GetView(int i) const { return i >= 0 && i < viewCount ? views[i] : nullptr; }

  RCar *car;
  QPath *imagePath;
  RView *views[MAX_VIEWS] = {};
  int viewCount = 0;
  RViewRPMWarningMatrix *rpmWarningMatrix;

private:
  // The elements with a sample-and-hold, found at load: the step walks
  // these, not every element of every view.
  std::vector<RViewElt *> sampled_;
};

// The car's side of its dashboards, handed to the car through the context's
// hooks: a set made and loaded for a car, its step, its deletion.
RViews *RViewsLoadForCar(RCar *car, QInfo *views);
void RViewsStep(RViews *views, float dt);
void RViewsDelete(RViews *views);
// The car's shift-light table for the dash link's info record; false
// without a dashboard.
struct RDashInfo1;
bool RViewsShiftLights(RCar *car, RDashInfo1 *info);
