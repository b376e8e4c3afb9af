// A flash over the scene's whole output: grey level added with the inverse
// of what is there (blending one minus destination colour, one), so bright
// parts brighten less. Lightning and the sun's white-out glare use it.
#pragma once

void RPaintScreenFlash(float level);

// One of DPipe's state bits (DEPTH_WRITE as the depth mask), through the
// renderer's state cache when there is one so the cache stays true; cap is
// the GL capability for the straight path.
void RSetGLState(int bit, unsigned cap, bool on);
// Window pixels from the bottom left for what is drawn between the two; the
// matrices before are kept.
void RBeginPixelDrawing();
void REndPixelDrawing();
