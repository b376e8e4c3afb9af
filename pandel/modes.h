// What each of the eight modes offers the mode framework (editormodes.h):
// activation, HUD lines and 3-D paint, and the road-spline and
// animated-objects panels that live from start-up to exit and show only in
// their modes. A mode's operation buttons and keys are its own business.
#pragma once

#include "modeaudio.h"
#include "modemodelprops.h"
#include "placemodes.h"
#include "splinemode.h"
#include "modetraffic.h"

#include <vector>

class QCheck;
class QEvent;
class QListBox;
class RAnimated;
struct RTrackAudio;
struct QRect;
class QWindow;

// Mode 0, positions.
void PositionsActivate();
void PositionsHud();
void PositionsPaint(int flags);
// Mode 6, animated objects, and its panel.
void AnimEditorActivate();
void AnimEditorHudText();
void AnimEditorPaintSelection(int flags);
void AnimEditorCreatePanel(const QRect &rect);
void AnimEditorHide();
bool AnimEditorIsVisible();
void AnimEditorClearSelection();
RAnimated *AnimEditorCurrent(); // null when none is selected
void AnimEditorTrackLoaded();   // the first object becomes the current one
// A click or change of a widget, a key (with the widget it went to) while
// mode 6 is on; true when the panel used it.
bool AnimEditorOnWidget(QWindow *widget);
bool AnimEditorOnKey(int key, QWindow *widget);
void AnimEditorDestroy();
