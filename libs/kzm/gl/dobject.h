// A placed drawable: position, rotation (degrees) and scale around the
// contents that a derived class paints in PaintObject.
//
// Hook offered upward: DObjectSetCanvasHooks. Before painting, an object
// selects the canvas of the application's current 3-D window and switches it
// to 3-D; the window layer hands both steps down. Without them nothing is
// selected.
#pragma once

#include <cstdint>

typedef void (*DObjectCanvasFunc)();
void DObjectSetCanvasHooks(DObjectCanvasFunc select, DObjectCanvasFunc set3D);

class DObject {
public:
  enum { HIDDEN = 0x1, NO_TRANSFORM = 0x2, NO_CANVAS = 0x4 }; // flags

  DObject() = default;
  virtual ~DObject() = default;
  virtual void PaintObject() = 0;

  // Unless hidden: canvas set-up (unless NO_CANVAS), then with NO_TRANSFORM
  // only PaintObject; otherwise push, translate, rotate x, y, z, scale,
  // PaintObject, pop. Identity steps issue no GL call.
  void Paint();

  void SetPosition(float x, float y, float z);
  void SetRotation(float x, float y, float z);
  void SetScale(float x, float y, float z);
  void SetTransform(const float values[9]); // position, rotation, scale
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  float GetZ() const { return z_; }
  void Hide() { flags_ |= HIDDEN; }
  void Show() { flags_ &= ~HIDDEN; }
  bool IsHidden() const { return flags_ & HIDDEN; }
  bool IsUntransformed() const { return flags_ & NO_TRANSFORM; }
  void SetPaintWithoutTransform() { flags_ |= NO_TRANSFORM; }
  void SetFlags(uint32_t f) { flags_ = f; }
  uint32_t GetFlags() const { return flags_; }

protected:
  float x_ = 0, y_ = 0, z_ = 0;
  float rx_ = 0, ry_ = 0, rz_ = 0;
  float sx_ = 1, sy_ = 1, sz_ = 1;
  uint32_t flags_ = 0;
};
