// Textures filled from bitmaps: DBitMapTexture (an image or bitmap uploaded
// as level 0, padded with zero texels to powers of two), DDrawableTexture
// (tied to a bitmap, refreshed from the frame buffer) and DTexture3D (a
// volume from a bitmap of 16 slices side by side).
#pragma once

#include "kzm/gl/dtexture.h"

class QBitMap;

class DBitMapTexture : public DTexture {
public:
  DBitMapTexture() = default;
  explicit DBitMapTexture(QBitMap *bitmap);       // named after the bitmap
  DBitMapTexture(QBitMap *bitmap, bool takeName); // named after it when takeName
  explicit DBitMapTexture(const char *path);      // LoadFromFile
  const char *ClassName() const override { return "DBitMapTexture"; }
  const char *GetKindName() const override { return "bitmapTexture"; }
  void DbgPrint() const override;

  void FromBitMap(QBitMap *bitmap); // the bitmap stays the caller's
  bool LoadFromFile(const char *path);
  int GetImageWidth() const { return imageWidth_; }
  int GetImageHeight() const { return imageHeight_; }

private:
  int imageWidth_ = 0, imageHeight_ = 0;
};

class DDrawableTexture : public DTexture {
public:
  explicit DDrawableTexture(QBitMap *bitmap); // not owned
  const char *ClassName() const override { return "DDrawableTexture"; }
  const char *GetKindName() const override { return "drawableTexture"; }
  // Copies the bitmap-sized corner of the frame buffer into level 0 at row
  // 448, or at the highest row where it fits when 448 doesn't.
  void CopyFromFramebuffer(bool front);

private:
  QBitMap *bitmap_;
};

class DTexture3D : public DTexture {
public:
  explicit DTexture3D(QBitMap *bitmap); // width holds 16 slices
  const char *ClassName() const override { return "DTexture3D"; }
  const char *GetKindName() const override { return "3dTexture"; }
};
