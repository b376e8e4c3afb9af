// A thin handle around one body of the physics world.
#pragma once

#include "kzm/math/dvector3.h"

class PNewtonGeom;
class PNewtonWorld;
class PRigidBody;
struct NewtonBody;

class PNewtonBody {
public:
  typedef void (*ForceCallback)(NewtonBody *body, float timestep, int thread);

  // The body gets the geom's shape and the identity matrix; awake, undamped.
  PNewtonBody(PNewtonWorld *world, PNewtonGeom *geom);
  ~PNewtonBody();
  PNewtonBody(const PNewtonBody &) = delete;
  PNewtonBody &operator=(const PNewtonBody &) = delete;

  void GetMatrix(float *m) const; // 16 floats, the layout of DMatrix4
  void SetMatrix(const float *m);
  void GetVelocity(DVector3 &v) const;
  void SetVelocity(const DVector3 &v);
  void GetOmega(DVector3 &w) const;
  void SetOmega(const DVector3 &w);
  void SetMassMatrix(float mass, float ixx, float iyy, float izz);
  void SetUserData(PRigidBody *body);
  PRigidBody *GetUserData() const;
  void SetForceAndTorqueCallback(ForceCallback callback);
  int GetFreezeState() const;
  void SetFreezeState(int state);
  void SetAutoSleep(int state);
  int GetAutoSleep() const;
  int GetSleepState() const;
  void SetSleepState(int state); // not available: reports and changes nothing

  NewtonBody *GetBody() const { return body_; }

private:
  PNewtonWorld *world_;
  NewtonBody *body_;
};
