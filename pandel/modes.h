// The eight modes' classes, each an EditorMode the editor owns one of
// (Editor::Mode): positions, track cameras and keyframe cameras
// (placemodes.h), model properties, road splines (splinemode.h), ambient
// sounds, animated objects (animeditor.h) and traffic. Each holds its own
// state; the road-spline and animated-objects panels live from start-up to
// exit and show only in their modes.
#pragma once

#include "animeditor.h"
#include "modeaudio.h"
#include "modemodelprops.h"
#include "modetraffic.h"
#include "placemodes.h"
#include "splinemode.h"
