/*
 * Refreshes a frustum from OpenGL's current matrices; Update must follow each camera change,
 * before the box and sphere tests that read the planes.
 */
#include "kzm/render/dculler.h"

#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

void DCuller::Update() {
  glGetFloatv(GL_MODELVIEW_MATRIX, frustum.modelView.m);
  glGetFloatv(GL_PROJECTION_MATRIX, frustum.projection.m);
  frustum.combined.SetProduct(frustum.projection, frustum.modelView);
  frustum.ExtractPlanes(frustum.combined);
}

void DCuller::DbgPrint(const char *title) const {
  qmsg("DCuller: [%s]\n", title ? title : "");
  frustum.DbgPrintPlanes();
}
