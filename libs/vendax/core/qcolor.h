// A colour packed as 0xRRGGBBAA (red in the highest byte, alpha in the lowest).
#pragma once

#include "vendax/core/qobject.h"

#include <cstdint>

class QColor : public QObject {
public:
  QColor();                                 // opaque black
  QColor(int r, int g, int b, int a = 255); // components 0..255
  explicit QColor(uint32_t rgba);
  QColor(const QColor &c);            // value and name
  QColor &operator=(const QColor &c); // value only

  const char *ClassName() const override { return "QColor"; }
  void DbgPrint() const override; // adds ", RGBA=0x%08x"

  uint32_t GetRGBA() const { return rgba_; }
  uint32_t GetRGB() const { return rgba_ >> 8; } // 0x00RRGGBB
  uint32_t SetRGBA(int r, int g, int b, int a);  // returns the packed value
  void Set(const QColor &c) { rgba_ = c.rgba_; }
  void SetAlpha(int a);
  // Pairs of hex digits: red, green, blue, then alpha (255 when absent).
  void SetHex(const char *text);

  bool operator==(const QColor &c) const { return rgba_ == c.rgba_; }
  bool operator!=(const QColor &c) const { return rgba_ != c.rgba_; }

private:
  uint32_t rgba_;
};
