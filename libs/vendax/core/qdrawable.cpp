/*
 * Deletes a drawable's canvas through one process-wide function pointer, so this library needs no
 * canvas code; the base Create and Destroy only log, and Create still reports success.
 */
#include "vendax/core/qdrawable.h"

#include "vendax/core/log.h"

namespace {
QCanvasDeleter canvasDeleter = nullptr;
}

void QDrawableSetCanvasDeleter(QCanvasDeleter deleter) { canvasDeleter = deleter; }

QDrawable::~QDrawable() {
  if (!canvas_) return;
  if (canvasDeleter)
    canvasDeleter(canvas_);
  else
    qwarn("QDrawable: canvas %p left undeleted (no canvas library)", (void *)canvas_);
}

bool QDrawable::Create() {
  qerr("QDrawable::Create() base class called");
  return true;
}

void QDrawable::Destroy() { qerr("QDrawable::Destroy() base class called"); }
