/*
 * Packs four components into one integer and changes or prints that value; the constructor from
 * components and SetRGBA share pack.
 */
#include "vendax/core/qcolor.h"

#include "vendax/core/log.h"

namespace {
// Each component keeps to its own byte.
uint32_t pack(int r, int g, int b, int a) {
  // The masks wrap instead of clamping: 256 becomes 0, and -1 becomes 255 without spilling into
  // its neighbours. 255, 128, 0, 255 gives 0xFF8000FF.
  return uint32_t(r & 0xFF) << 24 | uint32_t(g & 0xFF) << 16 | uint32_t(b & 0xFF) << 8 |
         uint32_t(a & 0xFF);
}
} // namespace

QColor::QColor() : rgba_(0x000000FF) {}
QColor::QColor(int r, int g, int b, int a) : rgba_(pack(r, g, b, a)) {}
QColor::QColor(uint32_t v) : rgba_(v) {}
QColor::QColor(const QColor &c) : QObject(c), rgba_(c.rgba_) {}

QColor &QColor::operator=(const QColor &c) {
  rgba_ = c.rgba_;
  return *this;
}

uint32_t QColor::SetRGBA(int r, int g, int b, int a) { return rgba_ = pack(r, g, b, a); }

void QColor::SetAlpha(int a) { rgba_ = (rgba_ & 0xFFFFFF00u) | uint32_t(a & 0xFF); }

void QColor::DbgPrint() const {
  qmsg("@%p %s (class %s), RGBA=0x%08x\n", static_cast<const void *>(this), GetName(), ClassName(),
       rgba_);
}
