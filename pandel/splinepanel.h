// The road-spline mode's panel: its widgets, the decorators it edits and
// the free spline's preview, one instance from start-up to exit.
#pragma once

#include "splinedecor.h"

#include "engine/track/rsplinerep.h"

#include <memory>
#include <vector>

class QButton;
class QCheck;
class QCombo;
class QLabel;
class QSpinner;
class QTabControl;
class QWindow;

struct SplinePanel {
  QCheck *snap = nullptr;
  QTabControl *tabs = nullptr;
  QCheck *hidePreview = nullptr, *showGrip = nullptr;
  QButton *regenerate = nullptr, *apply = nullptr, *closeLoop = nullptr, *applyGrip = nullptr;
  QSpinner *length = nullptr, *iterations = nullptr, *width = nullptr, *radius = nullptr;
  QSpinner *gripFrom = nullptr, *gripTo = nullptr;
  QLabel *gripInfo = nullptr;
  QCombo *decoratorList = nullptr;
  std::vector<QWindow *> owned; // every widget, deleted at exit
  std::vector<SplineDecorator> decorators;
  std::vector<SplineDecoratorGui *> pages;
  std::unique_ptr<RSplineRep> preview;
};
