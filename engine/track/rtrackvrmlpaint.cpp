// The track geometry's debug painters: the editor's lines and places, one
// node's model, and the vertices of all of them.
#include "engine/track/rtrackvrml.h"

#include "engine/track/rtrackgl.h"
#include "kzm/gl/dobject.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "platform/gl/pgl.h"

void RTrackVRML::Paint() {
  PaintTimeLines();
  PaintTriggerLines();
  PaintPositions();
}

void RTrackVRML::PaintNode(int32_t i) {
  if (i < 0 || i >= nodeCount_ || !nodes_[i] || !nodes_[i]->model) return;
  DGeode *model = nodes_[i]->model;
  // Painted into whatever view the caller set up, not the window's own.
  model->SetFlags(model->GetFlags() | DObject::NO_CANVAS);
  model->Paint();
}

void RTrackVRML::PaintNodeVertices() {
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  glPointSize(2);
  glColor3f(0, 1, 0);
  glBegin(GL_POINTS);
  for (int32_t i = 0; i < nodeCount_; i++) {
    const DGeode *model = nodes_[i] ? nodes_[i]->model : nullptr;
    if (!model) continue;
    for (int g = 0; g < model->GetGeobCount(); g++) {
      const DGeobData *geob = model->DGeodeData::GetGeob(g);
      if (!geob || geob->positions.size() < size_t(geob->vertices) * 3) continue;
      for (int v = 0; v < geob->vertices; v++) glVertex3fv(&geob->positions[size_t(v) * 3]);
    }
  }
  glEnd();
  glPointSize(1);
}
