// The car's damage: one element, the chassis damage, a value in [0, 1] that
// grows with the contacts the body reports, fades back every step, and once
// it reaches its threshold cuts the engine's torque for a while and falls
// back to a lower value.
//
//   RCarDamage::Load     the element from the car's settings chain
//   RCarDamage::Update   every step of a car that is not a network car
//   RCarDamage::Reset    at the race start (the grid warp)
//
// The body computes each contact's damage (GetContactDamage) and adds it
// scaled by the element's and the level's factors (RBody::OnContact).
#pragma once

class PSystem;
class QInfo;
class RCar;
struct RPhysMatContact;

class RCarDamageElement {
public:
  enum { CHASSIS = 0 };

  RCarDamageElement(RCar *car, int index);
  virtual ~RCarDamageElement();
  RCarDamageElement(const RCarDamageElement &) = delete;
  RCarDamageElement &operator=(const RCarDamageElement &) = delete;

  virtual bool IsEngineDamageActive() const { return false; }
  virtual void Load(QInfo *, const char *) {}
  virtual void Reset() {}
  virtual void AddDamage(float x) { SetDamage(damage + x); }
  virtual void SetDamage(float x);
  virtual void Update() { SetDamage(damage + fade); }
  virtual float GetEngineDamageProgress() const { return 0; }

  // The keys every element has: "damage.<name>.damage" and ".fade".
  void LoadCommon(QInfo *info, const char *name);
  void ResetToInitial() { SetDamage(initial); }
  static const char *GetTypeName(int type);

  int index;
  float damage = 0;
  float initial = 0;
  float fade = 0; // added every update: the loaded fade negated
  RCar *car;
  PSystem *params = nullptr;
};

class RCarDamageChassis : public RCarDamageElement {
public:
  RCarDamageChassis(RCar *car, int index);

  bool IsEngineDamageActive() const override { return engineCountdown > 0; }
  void Load(QInfo *info, const char *name) override;
  void Reset() override;
  void AddDamage(float x) override;
  void Update() override;
  float GetEngineDamageProgress() const override;

  // The damage of one contact for the body on side 0 or 1 of the record.
  float GetContactDamage(int side, const RPhysMatContact *contact) const;
  void SetEngineDamageFactor(float f);

  float damageFactor = 0;
  float forceFactor = 1;
  float speedFactor = 1;
  float engineFactor = 0; // engine torque factor while the engine damage lasts
  float engineFrom = 0;   // damage at which the engine damage starts
  float engineTo = 0;     // damage once it started
  int engineTime = 0;     // its length in updates (1 ms steps)
  int engineCountdown = 0;
};

class RCarDamage {
public:
  RCarDamage() = default;
  ~RCarDamage() { DeleteElement(); }
  RCarDamage(const RCarDamage &) = delete;
  RCarDamage &operator=(const RCarDamage &) = delete;

  void Load(QInfo *info, RCar *car);
  // Before a load has made the element these do nothing.
  void Reset();
  void Update();
  void DeleteElement();

  RCarDamageChassis *element = nullptr;
};
