// GL state for the track's debug painters: through the renderer's state cache
// when there is one, so that the cache stays true; straight to GL otherwise.
#pragma once

#include "kzm/gl/dpipe.h"

#include <cstdint>

struct NewtonBody;

// bit: one of DPipe's LIGHTING, DEPTH_TEST, CULL_FACE, BLEND, FOG, TEXTURE_2D.
void RTrackSetGLState(int bit, bool on);
// The usual set-up of a debug drawing: lighting, texturing and culling off.
void RTrackBeginDebugPaint();
// Every face of a body's collision shape as a closed line loop, in the
// current colour.
void RTrackPaintBodyOutline(const NewtonBody *body);
// The strips laid on the road (best line, road edges): depth-tested, pulled
// in front of the road, blended when asked; vertex arrays on. End undoes it.
void RTrackBeginRoadStrips(bool blend);
void RTrackEndRoadStrips();
// count vertices of a strip of total from first (wrapping both ways), as
// triangle strips from the arrays set.
void RTrackDrawStripWindow(int32_t total, int32_t first, int32_t count);
