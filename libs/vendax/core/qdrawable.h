// Anything the canvas draws into: a native window or a pixel buffer. Both
// the image library and the GL window library derive from it, so it sits in
// the base library; the canvas itself lives higher up and hands down how a
// drawable deletes the canvas it owns.
#pragma once

#include "vendax/core/qobject.h"

class QCanvas;

class QDrawable : public QObject {
public:
  QDrawable() = default;
  ~QDrawable() override; // deletes the canvas
  QDrawable(const QDrawable &) = delete;
  QDrawable &operator=(const QDrawable &) = delete;

  const char *ClassName() const override { return "QDrawable"; }
  virtual bool Create();  // "QDrawable::Create() base class called", true
  virtual void Destroy(); // "QDrawable::Destroy() base class called"
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;

  QCanvas *GetCanvas() const { return canvas_; }
  void SetCanvas(QCanvas *c) { canvas_ = c; } // owned from now on

protected:
  QCanvas *canvas_ = nullptr;
};

// The canvas library installs how an owned canvas is deleted; until then a
// drawable that still owns one at its end reports it and lets it go.
typedef void (*QCanvasDeleter)(QCanvas *canvas);
void QDrawableSetCanvasDeleter(QCanvasDeleter deleter);
