// GL state for the track's debug painters: through the renderer's state cache
// when there is one, so that the cache stays true; straight to GL otherwise.
#pragma once

#include "kzm/gl/dpipe.h"

#include <cstdint>

class DShader;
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

// The GPU programs of a strip laid on the road: a shader named `name` with
// the programs "<shader folder>/<name>_v.cg" and "<name>_f.cg", white
// colours, texturing modulated, and the sort key. The strip selects its own
// texture (the shader holds none). Null without a GPU-program manager.
DShader *RTrackMakeStripShader(const char *name, int sortKey, bool blendNoDepthWrite);
// Binds the shader's programs with the current model-view-projection
// matrix; End unbinds them.
void RTrackBeginStripShader(const DShader *shader);
void RTrackEndStripShader(const DShader *shader);
