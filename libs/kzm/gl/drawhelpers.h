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

// An integer screen rectangle as one quad at z 0; textured when a texture is
// given, alpha blended with mode 1.
void kzmPaintTexturedQuad(DTexture *texture, const QRect &rect, int mode);
void kzmPaintTexturedQuadRef(int ref, const QRect &rect, int mode); // 0: untextured
