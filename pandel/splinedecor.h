// Decorations of a free spline: models placed at the road edges of every
// cross-section the spline adds (posts, kerbs, barriers). Each decorator is
// read from and written back to the editor's settings under
// "freespline.decorate.model<i>", edited on its own page of the panel, and
// its placements become movable objects of the track.
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qstring.h"

#include <vector>

class QCheck;
class QEvent;
class QInfo;
class QLabel;
class QSpinner;
class RSplineRep;
class RTrackVRML;

struct SplineDecorator {
  enum { BOTH, LEFT, RIGHT, NEITHER }; // side
  enum { ENABLED = 0x1 };              // flags
  int side = BOTH;
  int flags = 0;
  qstring model; // relative to the track folder
  float pos_offset[3] = {};
  float rot_offset[3] = {}; // degrees about x, y, z
};

// Read only when "freespline.decorate.enable" is set: decorator 0, 1, ...
// while its tree exists.
std::vector<SplineDecorator> LoadSplineDecorators(QInfo *settings);
// Every decorator's five keys, whatever the enable key says.
void SaveSplineDecorators(QInfo *settings, const std::vector<SplineDecorator> &decorators);
// The model path up to (not including) its last dot; empty without one.
qstring DecoratorCaption(const SplineDecorator &d);

// Lines 1.. of the preview decorated by each enabled decorator: the keys of
// each placement written into `scratch` (one key per model, the last
// placement stays) and the object added to the track. A model missing from
// the track's folder is skipped with a warning.
void PlaceSplineDecorations(RTrackVRML *track, const RSplineRep &preview,
                            const std::vector<SplineDecorator> &decorators, QInfo *scratch);

// One decorator's page: enable, the edges, and the two offsets.
class SplineDecoratorGui : public QWindow {
public:
  SplineDecoratorGui(int index, QWindow *parent, const QRect *rect, SplineDecorator *decorator);
  ~SplineDecoratorGui() override;
  void Build();
  void Hide() override;
  // Shows this page only when it is the current decorator's.
  void Show() override;
  bool Event(QEvent *e) override;

  static inline int current = 0; // the decorator whose page shows

  QCheck *enable = nullptr, *left = nullptr, *right = nullptr;
  QSpinner *position[3] = {}, *rotation[3] = {};

private:
  int index_;
  SplineDecorator *decorator_;
  QLabel *positionLabel_ = nullptr, *rotationLabel_ = nullptr;
};
