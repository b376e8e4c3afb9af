// What each of the eight modes offers the mode framework (editormodes.h):
// activation, HUD lines and 3-D paint, and the road-spline and
// animated-objects panels that live from start-up to exit and show only in
// their modes. A mode's operation buttons and keys are its own business.
#pragma once

#include "animeditor.h"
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
