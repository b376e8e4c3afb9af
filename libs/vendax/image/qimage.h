// A bitmap read from an image file when it is made. The kind is chosen by
// the name's extension (anywhere in the upper-cased name, first match wins):
//   ".RGB" SGI RGB, ".TGA" TGA, ".JPG"/".JPE" JPEG, ".PSD" Photoshop,
//   ".MIP" MIP, ".PNG" nothing read (fails), ".BMP" BMP, else unknown.
// A failure is logged ("QImage ctor: can't load '%s'"); test IsOK before use.
#pragma once

#include "vendax/image/qbitmap.h"

class QImage : public QBitMap {
public:
  enum {
    FORMAT_RGB = 0,
    FORMAT_TGA = 1,
    FORMAT_UNKNOWN = 2,
    FORMAT_JPG = 3,
    FORMAT_BMP = 4,
    FORMAT_PSD = 5,
    FORMAT_MIP = 6,
    FORMAT_PNG = 7,
  };

  explicit QImage(const char *fileName, int depth = 0, int width = 0, int height = 0,
                  int flags = 0);

  const char *ClassName() const override { return "QImage"; }
  void DbgPrint() const override; // adds the file name

  bool IsOK() const { return !loadFailed_; }
  static int GetFormat(const char *fileName);
  bool Read(const char *fileName);
  void CreateFrom(const uint8_t *pixels, int width, int height, int depth);

private:
  bool loadFailed_ = false;
};
