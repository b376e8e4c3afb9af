// A slave's own view of the master's camera: turned by its monitor offset
// and its angle offset, with its own field of view, aspect and projection
// window, so that several screens side by side show one world around the
// driver.
#include "engine/network/rmultiview.h"

#include <cmath>

namespace {

const float DEG = 57.29578f;

// The eye, forward and up of a camera whose view the stream describes
// fully; false for the methods that need fields the stream leaves out.
bool ViewFrame(const DCamera &cam, DVector3 &eye, DVector3 &forward, DVector3 &up) {
  switch (cam.method) {
    case DCamera::METHOD_LOOKAT:
      eye = cam.from;
      forward = cam.to - cam.from;
      // An eye on its target looks along z, as the camera itself corrects it.
      if (forward.LengthSquared() == 0) forward = DVector3(0, 0, 1);
      up = cam.up;
      return true;
    case DCamera::METHOD_YPR:
    case DCamera::METHOD_YPR_LIMITED: {
      // The limited angles turn the view as the plain ones do.
      DCamera plain;
      plain.CopyFrom(cam);
      plain.method = DCamera::METHOD_YPR;
      plain.GetFrom(eye);
      DMatrix4 m, r;
      r.SetRotationY(-cam.yaw / DEG);
      m.PostMultiply(r);
      r.SetRotationX(-cam.pitch / DEG);
      m.PostMultiply(r);
      r.SetRotationZ(-cam.roll / DEG);
      m.PostMultiply(r);
      m.TransformVector(DVector3(0, 0, -1), forward);
      m.TransformVector(DVector3(0, 1, 0), up);
      return true;
    }
    default:
      return false;
  }
}

// The camera turned right by yaw and then up by pitch (degrees) about its
// own axes, as a look-at camera.
void Turn(DCamera *cam, float yaw, float pitch) {
  DVector3 eye, forward, up;
  if (!ViewFrame(*cam, eye, forward, up)) return;
  forward.Normalize();
  DVector3 right;
  right.Cross(forward, up);
  if (right.LengthSquared() < 1e-12f) {
    // Looking along its up vector: any side will do.
    right.Cross(forward, std::fabs(forward.y) < 0.9f ? DVector3(0, 1, 0) : DVector3(0, 0, 1));
  }
  right.Normalize();
  up.Cross(right, forward);
  const float a = yaw / DEG, p = pitch / DEG;
  const DVector3 turned = forward * std::cos(a) + right * std::sin(a);
  const DVector3 raised = turned * std::cos(p) + up * std::sin(p);
  const DVector3 raisedUp = up * std::cos(p) - turned * std::sin(p);
  cam->method = DCamera::METHOD_LOOKAT;
  cam->from = eye;
  cam->to = eye + raised;
  cam->up = raisedUp;
}

} // namespace

void RMultiview::MakeView(const RMultiviewState &s, float windowAspect, DCamera *view) const {
  view->method = s.cameraMethod;
  view->from = DVector3(s.eye[0], s.eye[1], s.eye[2]);
  view->to = DVector3(s.lookAt[0], s.lookAt[1], s.lookAt[2]);
  view->up = DVector3(s.up[0], s.up[1], s.up[2]);
  view->yaw = s.angles[0], view->pitch = s.angles[1], view->roll = s.angles[2];
  view->fov = s.fov * fovFactor;
  view->aspect = (windowAspect > 0 ? windowAspect : 1) * aspectFactor;
  // This screen's piece of the master's window.
  view->x0 = projectLeft, view->x1 = projectRight;
  const float height = s.projectUp - s.projectDown;
  view->y0 = s.projectDown + height * projectDown;
  view->y1 = s.projectDown + height * projectUp;
  // A monitor beside (above) the master's looks one monitor's view angle
  // further round (up).
  const float halfHeight = std::tan(view->fov * 0.5f / DEG);
  const float across = 2 * std::atan(halfHeight * view->aspect) * DEG;
  const float yaw = float(offsetX) * across * angleFactor + angleOffset;
  const float pitch = float(offsetY) * view->fov * angleFactor;
  if (yaw != 0 || pitch != 0) Turn(view, yaw, pitch);
}

void RMultiview::UpdateView(float windowAspect) {
  if (!client_) return;
  MakeView(lastState_, windowAspect, &view_);
}
