// Small drawables of the 2-D pictures: DPoly (one textured polygon with its
// own placement, blend mode and alpha, immediate mode), DMesh (a placed
// object holding a pool of six of them) and DBoundingBox (a yellow line box).
#pragma once

#include "kzm/gl/dobject.h"
#include "kzm/math/dbox.h"
#include "vendax/image/qrect.h"

class DTexture;

struct DPolyVertex {
  float x, y, z, u, v;
  float unused[4]; // written as 0, never read
};

// While on (the start), polygons are drawn twice: colour, then destination
// alpha. The splash painter turns it off for good.
void DPolySetDestinationAlpha(bool on);

class DPoly {
public:
  enum { FLAG_OBSOLETE_BLEND = 0x1, FLAG_CULL = 0x2 };

  DPoly() = default;
  ~DPoly();
  DPoly(const DPoly &) = delete;
  DPoly &operator=(const DPoly &) = delete;

  void Define(int n); // n zeroed vertices
  void SetVertex(int i, const DPolyVertex &v);
  const DPolyVertex *GetVertex(int i) const;
  int GetVertexCount() const { return count_; }
  void Translate(float dx, float dy, float dz);
  float GetWidth() const;
  float GetHeight() const;
  void SetWidth(float w);  // keeps the left edge
  void SetHeight(float h); // keeps the lower edge
  void Enable(int bits);
  void Disable(int bits) { flags_ &= ~bits; }
  int GetFlags() const { return flags_; }
  void SetPosition(float px, float py, float pz);
  void SetOffset(float px, float py, float pz) { SetPosition(px, py, pz); }
  void SetRotation(float ax, float ay, float az);
  void SetBlendMode(int mode) { blendMode_ = mode; }
  void SetAlpha(float a) { alpha_ = a; }
  // Texture coordinates from a pixel rectangle of the texture (rows from the
  // top), from vertex index on; flip bit 0 mirrors x, bit 1 y.
  void SetTextureRect(DTexture *texture, const QRect &rect, int index = 0, int flip = 0);
  DTexture *GetTexture() const { return texture_; }
  void Paint();

private:
  DPolyVertex *vertices_ = nullptr;
  int count_ = 0;
  DTexture *texture_ = nullptr;
  int flags_ = 0;
  int blendMode_ = 0;
  float alpha_ = 1;
  float x_ = 0, y_ = 0, z_ = 0;
  float rx_ = 0, ry_ = 0, rz_ = 0;
};

class DMesh : public DObject {
public:
  enum { POOL_SIZE = 6 };

  DMesh();
  ~DMesh() override;
  DMesh(const DMesh &) = delete;
  DMesh &operator=(const DMesh &) = delete;

  DPoly *GetPoly(int i) const; // null out of range
  int GetPolyCount() const { return count_; }
  // A rectangle centred on (cx, cy) at z 0; false with a warning when the
  // pool is used up.
  bool AddRect(int width, int height, int cx, int cy);
  bool AddRectPair(int width, int height, int cx, int cy);
  void PaintObject() override;

private:
  DPoly **polys_;
  int count_ = 0;
  int poolSize_ = POOL_SIZE;
};

class DBoundingBox : public DObject {
public:
  DBoundingBox() { box.Clear(); }
  explicit DBoundingBox(const DBox &box) : box(box) {}
  void PaintObject() override;
  DBox box;
};
