// Images for textures: found on the texture path, limited in size and taken
// to powers of two, with stub images when they are missing; and the RGBA
// scaler that does the resampling without OpenGL.
#pragma once

#include <cstdint>

class QBitMap;

// A new bitmap owned by the caller, never null; found tells whether the image
// was read (a missing one gives the red/blue stub).
QBitMap *kzmLoadTextureMap(const char *name, bool *found);
// 0: 2x2 red/blue checker; 1: 1x1 opaque white; others warn and give 0.
QBitMap *DMakeStubImage(int type);
// Resamples RGBA rows (no padding): box average where it shrinks, linear
// where it grows. Same signature as the bitmap layer's scaler hook.
bool kzmScaleRGBA(const uint8_t *src, int srcWidth, int srcHeight, uint8_t *dst, int dstWidth,
                  int dstHeight, const char **errorText);
