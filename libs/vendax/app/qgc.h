// The X-style graphics context: kept for callers written against it; every
// drawing operation does nothing.
#pragma once

#include "vendax/core/qobject.h"

class QGC : public QObject {
public:
  explicit QGC(int) {}
  const char *ClassName() const override { return "QGC"; }

  void SetForeground(int) {}
  void DrawString(const char *, int, int, int) {}
  void DrawLine(int, int, int, int) {}
  void FillRectangle(int, int, int, int, int, int) {}
};
