#include "vendax/core/qdrawable.h"

#include "vendax/core/log.h"

namespace {
QCanvasDeleter canvasDeleter = nullptr;
}

void QDrawableSetCanvasDeleter(QCanvasDeleter deleter) { canvasDeleter = deleter; }

QDrawable::~QDrawable() {
  if (!canvas) return;
  if (canvasDeleter) canvasDeleter(canvas);
  else qwarn("QDrawable: canvas %p left undeleted (no canvas library)", (void *)canvas);
}

bool QDrawable::Create() {
  qerr("QDrawable::Create() base class called");
  return true;
}

void QDrawable::Destroy() { qerr("QDrawable::Destroy() base class called"); }
