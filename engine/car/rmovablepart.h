// What the car body needs of a movable part fastened to it: a model that
// moves on its own (an animated object, engine/track), loaded through
// RCTX->LoadMovablePart. The body places it with its own matrix once a
// frame and at a warp, steps it by the frame's elapsed time, draws its
// debug view, and owns it.
#pragma once

#include <cstdint>

class DMatrix4;
class RModel;

class RMovablePart {
public:
  RMovablePart() = default;
  virtual ~RMovablePart() = default;
  RMovablePart(const RMovablePart &) = delete;
  RMovablePart &operator=(const RMovablePart &) = delete;

  virtual void Step(int *deltaMs) = 0;
  virtual void PaintDebug(const uint8_t *rgb) = 0; // null: white
  virtual void PlaceModel(const DMatrix4 &parent) = 0;
  virtual RModel *GetPartModel() const = 0; // null without a model
  // Each of its rigid bodies hangs on its parent; run once every part of the
  // car is loaded, since a parent may come later.
  virtual void CreateJoints() = 0;
};
