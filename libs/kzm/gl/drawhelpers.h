// Drawing helpers: textures by reference number (through the global texture
// manager), debug shapes and screen quads in immediate mode. The drawing
// functions change the GL state they name and restore nothing.
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/image/qrect.h"

class DTexture;

int kzmAttachTexture(const char *fileName); // 0 only for a null name
DTexture *kzmGetTexture(int ref);           // null, with the manager's error, for a bad ref

void kzmDrawSphere(float x, float y, float z, float radius, int slices);
void kzmDrawEllipsoid(const DVector3 &centre, const DVector3 &radii, int slices);
void kzmDrawBox(const DVector3 &centre, const DVector3 &half);
void kzmDrawBoxOutline(const DVector3 &centre, const DVector3 &half);
void kzmDrawBoxCorners(const DVector3 &centre, const DVector3 &half);

// Points (size pixels wide, the point size set back to 1 after), separate
// lines or separate triangles, one RGBA colour (four floats) per vertex. The
// signature and kinds of the physics layer's debug painter hook
// (PSetDebugPainter, vaska/toolkit/pdebugpainter.h).
enum { KZM_DEBUG_POINTS = 0, KZM_DEBUG_LINES = 1, KZM_DEBUG_TRIANGLES = 2 };
void kzmPaintDebugPrimitives(int kind, const DVector3 *positions, const float *colours, int count,
                             float size);

// An integer screen rectangle as one quad at z 0; textured when a texture is
// given, alpha blended with mode 1.
void kzmPaintTexturedQuad(DTexture *texture, const QRect &rect, int mode);
// Only the quad: texture coordinates 0..1, corners about the rectangle's centre.
void kzmDrawScreenQuad(const QRect &rect);
void kzmPaintTexturedQuadRef(int ref, const QRect &rect, int mode); // 0: untextured
