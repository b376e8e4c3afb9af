// The thirteen time-of-day curves: for each hour of the day the exposure,
// the atmosphere's scattering, the sun's colours and intensity and the
// amount of night, each with a 50-entry lookup table the sun reads.
//
// While the time-of-day editor is open (the manager's curve set, opened by
// "edit tod") every input event goes through EditorHandleKey: the editor
// first, then the editor's keys that reach beyond it (Escape closes it, N
// asks for the selected point's value, '[' and ']' move the sun a minute,
// with Shift an hour); EditorUpdate, once a frame, keeps the editor's time
// cursor on the sun's time and rebuilds the tables after an edit.
#pragma once

class PLut;
class PMoltix;
class QCurve;
class QEvent;

class RTOD {
public:
  enum {
    EXPOSURE,
    EXPOSURE_FACTOR,
    RAYLEIGH,
    MIE,
    SUN_DIFFUSE_R,
    SUN_DIFFUSE_G,
    SUN_DIFFUSE_B,
    SUN_AMBIENT_R,
    SUN_AMBIENT_G,
    SUN_AMBIENT_B,
    SUN_INTENSITY,
    EXTINCTION_FACTOR,
    NIGHT,
    COUNT
  };
  enum { LUT_SIZE = 50 };
  static const char *const NAMES[COUNT];

  RTOD() = default;
  ~RTOD();
  RTOD(const RTOD &) = delete;
  RTOD &operator=(const RTOD &) = delete;

  // folder/<name>.crv, else fallback/<name>.crv, for every curve.
  void LoadBatch(const char *folder, const char *fallback);
  void LoadCurve(const char *folder, const char *fallback, const char *name, QCurve **curve,
                 PLut **lut);
  void BuildLuts();
  float GetValue(int index, float hours) const; // 0 without a table

  QCurve *GetCurve(int i) const { return curves_[i]; }
  PLut *GetLut(int i) const { return luts_[i]; }

  void AddTime(int seconds); // the sun's time of day, round the clock

  // The time-of-day editor.
  void EditorUpdate();
  bool EditorHandleKey(QEvent *e); // true when the event was used up
  // The manager's editor as the application meets it: the keys through a
  // keyboard handler (the manager installs it), the rest through the host's
  // event procedure, which may pass it every event (keys are left alone).
  static bool EditorKeyEvent(QEvent *e);
  static bool EditorPointerEvent(QEvent *e);
  static bool IsEditorAsking(); // the value dialog is open

private:
  QCurve *curves_[COUNT] = {};
  PLut *luts_[COUNT] = {};
};
