/*
 * Turns a camera's fields into view and projection matrices and loads them into OpenGL. Apply is
 * the entry point: it calls InstallState to rebuild the view from the current method, then
 * LoadProjection twice, and keeps each result in a member as well as in GL. GetFrom and GetTo work
 * from the input fields instead of the built view, and handle fewer methods than InstallState
 * does.
 */
#include "kzm/camera/dcamera.h"

#include "kzm/gl/dpipe.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {
// Dividing degrees by this gives radians: 90 / 57.29578 is about 1.5708.
constexpr float DEG_PER_RAD = 57.29578f;
}

DCamera::DCamera() = default;

// A prefix of "cam" reads "cam.focus"; a null prefix reads ".focus". The current values go in as
// the defaults.
void DCamera::LoadSettings(QInfo *info, const char *prefix) {
  std::string p = prefix ? prefix : "";
  sm_profile = info->GetInt((p + ".sm_profile").c_str(), sm_profile);
  focus = info->GetInt((p + ".focus").c_str(), focus);
}

// The flag makes LoadProjection use these planes and ignore fov, aspect and the x0..y1 window.
void DCamera::SetFrustum(float l, float r, float b, float t, float n, float f) {
  left = l;
  right = r;
  bottom = b;
  top = t;
  nearZ = n;
  farZ = f;
  flags |= FLAG_FRUSTUM;
}

// Copies the DCamera part alone, matrices included; fields added by a derived camera keep their
// values.
void DCamera::CopyFrom(const DCamera &other) {
  if (&other != this) DCamera::operator=(other);
}

// The steps shared by METHOD_YPR and METHOD_YPR_LIMITED, on the current
// modelview matrix.
void DCamera::InstallYPR(bool withShear) {
  // GL multiplies on the right, so the last call acts on a point first: minus from, yaw, pitch,
  // roll, plus to, then extraYaw and shear.
  if (withShear) {
    if (shearY != 0 || shearX != 0) {
      float s[16] = {1, std::tan(shearY), 0, 0, std::tan(shearX), 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      glMultMatrixf(s);
    }
    if (extraYaw != 0) glRotatef(extraYaw, 0, 1, 0);
  }
  glTranslatef(to.x, to.y, to.z);
  if (roll != 0) glRotatef(roll, 0, 0, 1);
  if (pitch != 0) glRotatef(pitch, 1, 0, 0);
  if (yaw != 0) glRotatef(yaw, 0, 1, 0);
  glTranslatef(-from.x, -from.y, -from.z);
}

void DCamera::InstallState() {
  if (method == METHOD_LOOKAT) {
    // Eye and target at one point give no direction, so the target moves one unit along z. This
    // changes the member itself.
    if (to.x == from.x && to.y == from.y && to.z == from.z) to.z = from.z + 1;
    view.LookAt(from, to, up);
    // Radians here, unlike the degrees the angle methods read from the same fields.
    view.ToEuler(yaw, pitch, roll);
    return;
  }

  // The modelview stack serves as scratch space, so this needs a current GL context.
  GLint oldMode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &oldMode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  bool known = true;
  switch (method) {
    case METHOD_POLAR:
      glTranslatef(0, 0, -distance);
      glRotatef(-twist, 0, 0, 1);
      glRotatef(-incidence, 1, 0, 0);
      glRotatef(azimuth, 0, 0, 1);
      break;
    case METHOD_MATRIX:
      if (distance != 0) glTranslatef(0, 0, -distance);
      // Here from is added before viewSource is applied, whereas the YPR methods subtract it.
      glTranslatef(to.x, to.y, to.z);
      glMultMatrixf(viewSource.m);
      glTranslatef(from.x, from.y, from.z);
      break;
    case METHOD_EULER:
      glRotatef(roll, 0, 0, 1);
      glRotatef(pitch, 1, 0, 0);
      glRotatef(yaw, 0, 1, 0);
      glTranslatef(0, 0, -distance);
      break;
    case METHOD_YPR:
      InstallYPR(true);
      break;
    case METHOD_YPR2:
      glTranslatef(-from.x, -from.y, -from.z);
      glTranslatef(0, 0, -distance);
      glRotatef(roll, 0, 0, 1);
      glRotatef(pitch, 1, 0, 0);
      glRotatef(yaw, 0, 1, 0);
      break;
    case METHOD_YPR_LIMITED:
      angles2.x = std::clamp(angles2.x, -89.0f, 89.0f);
      InstallYPR(false);
      break;
    default:
      qwarn("DCamera:InstallState(); unknown method %d", method);
      known = false;
      break;
  }
  if (known)
    glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
  else
    view.SetIdentity();
  // Must pop while GL_MODELVIEW is still the current mode, or another stack would lose its top.
  glPopMatrix();
  glMatrixMode(GLenum(oldMode));
}

void DCamera::LoadProjection(float farPlane, DPipe *pipe) {
  // The far plane is a parameter because Apply needs both the fixed distance and farZ.
  if (flags & FLAG_FRUSTUM) {
    pipe->Frustum(left, right, bottom, top, nearZ, farPlane);
  } else {
    float a = aspect != 0 ? aspect : 1;
    pipe->Perspective(fov, a, nearZ, farPlane, x0, x1, y0, y1);
  }
}

void DCamera::Apply(DPipe *pipe) {
  InstallState();
  pipe->SetMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  LoadProjection(float(FAR_PROJECTION_PLANE), pipe);
  // Read before the mirror scale below, so this matrix stays unmirrored.
  glGetFloatv(GL_PROJECTION_MATRIX, farProjection.m);

  glLoadIdentity();
  LoadProjection(farZ, pipe);
  if (flags & FLAG_MIRROR) {
    // Flips x in eye space, ahead of the projection. The pipe flag is set or cleared on each
    // Apply, so one camera's mirroring doesn't carry over to the next.
    glScalef(-1, 1, 1);
    pipe->flags |= DPipe::FLAG_MIRROR;
  } else {
    pipe->flags &= ~uint32_t(DPipe::FLAG_MIRROR);
  }
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);

  pipe->SetMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(vx, vy, vwid, vhgt);
  glLoadMatrixf(view.m);
}

void DCamera::GetFrom(DVector3 &out) const {
  switch (method) {
    case METHOD_LOOKAT:
      out = from;
      return;
    case METHOD_MATRIX: {
      // -R^T t
      const float *m = viewSource.m;
      float tx = m[12], ty = m[13], tz = m[14];
      // The transpose inverts the rotation only if viewSource has no scale or shear. With no
      // rotation and t = (0, 0, -5) the eye is (0, 0, 5).
      out.Set(-(m[0] * tx + m[1] * ty + m[2] * tz), -(m[4] * tx + m[5] * ty + m[6] * tz),
              -(m[8] * tx + m[9] * ty + m[10] * tz));
      return;
    }
    case METHOD_YPR: {
      // The inverse of the view applied to the origin; shear and extra yaw are
      // left out.
      DMatrix4 m, r;
      // Undoes InstallYPR's steps in reverse. With zero angles, from (0, 0, 10) and to (0, 0, -2)
      // give (0, 0, 12).
      m.AddTranslation(from);
      r.SetRotationY(-yaw / DEG_PER_RAD);
      m.PostMultiply(r);
      r.SetRotationX(-pitch / DEG_PER_RAD);
      m.PostMultiply(r);
      r.SetRotationZ(-roll / DEG_PER_RAD);
      m.PostMultiply(r);
      // r still holds the roll rotation, which must go before the translation is added.
      r.SetIdentity();
      r.AddTranslation(DVector3(-to.x, -to.y, -to.z));
      m.PostMultiply(r);
      out.Set(m.m[12], m.m[13], m.m[14]);
      return;
    }
    case METHOD_YPR2:
      out.Set(0, 0, 0);
      return;
    default:
      qwarn("DCamera:GetFrom(); unsupported method %d", method);
      out.Set(0, 0, 0);
      return;
  }
}

void DCamera::GetTo(DVector3 &out) const {
  switch (method) {
    case METHOD_LOOKAT:
      out = to;
      return;
    case METHOD_YPR:
      // The view rotates about from, so that point is the target here.
      out = from;
      return;
    case METHOD_MATRIX:
      qerr("DCamera:GetTo: METHOD_MATRIX NYI\n");
      break;
    case METHOD_YPR2:
      qerr("DCamera:GetTo: METHOD_YPR2 NYI\n");
      break;
    default:
      qwarn("DCamera:GetTo(); unsupported method %d", method);
      break;
  }
  // Methods without an answer still give the caller a defined value.
  out.Set(0, 0, 0);
}

void DCamera::DbgPrint(const char *name) const {
  qmsg("DCamera [%p/%s]: fov %.2f aspect %.2f prjH %.2f-%.2f, prjV %.2f-%.2f\n",
       static_cast<const void *>(this), name ? name : "", double(fov), double(aspect), double(x0),
       double(x1), double(y0), double(y1));
  view.DbgPrint("modelView");
}
