// The one physics world of the process: version check, solver settings, the
// default material pair and the step.
#pragma once

#include "kzm/math/dvector3.h"

struct NewtonWorld;

class PNewtonWorld {
public:
  // Ends the program when a world exists or the library has the wrong version.
  explicit PNewtonWorld(int architecture);
  ~PNewtonWorld();
  PNewtonWorld(const PNewtonWorld &) = delete;
  PNewtonWorld &operator=(const PNewtonWorld &) = delete;

  void Update(float dt); // 0 lets moved bodies settle without a step
  void SetWorldSize(const DVector3 &min, const DVector3 &max);
  void DisableDefaultCollision();

  // Contacts of the default pair since the last Update (until the physics
  // materials take the pair over).
  void ResetContacts() { contacts_ = 0; }
  void AddContact() { contacts_++; }
  int GetContacts() const { return contacts_; }

  NewtonWorld *GetNewtonWorld() const { return world_; }
  static PNewtonWorld *GetWorld() { return single_; }

  // Where the library's version number comes from (tests hand in others).
  typedef int (*VersionQuery)();
  static void SetVersionQuery(VersionQuery query);

private:
  NewtonWorld *world_ = nullptr;
  int contacts_ = 0;
  static PNewtonWorld *single_;
};

// The version the program is built for.
constexpr int PNEWTON_VERSION = 234;
