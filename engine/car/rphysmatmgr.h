// Physics materials: named material groups of the physics world, and for
// every pair of groups whether it collides, its elasticity, softness and
// friction, an impact sound, a looping scratch sound and particle systems.
// The manager installs its own callbacks on every pair: they filter pairs
// through the bodies' collision filters, pick the strongest contact of each
// touching pair, give it the pair's elasticity and friction, tell the bodies
// (the car body takes damage from it), play impacts, run scratches and emit
// particles. Once a frame Update fades the scratches whose contact ended.
//
//   LoadMaterials   "data/physics/materials.ini", then the track's own
//   FindMaterial    a name's group (0, the default group, for an unknown one)
//   OnOverlap, OnContacts   inside the world's update (the stepping thread)
//   Update          once a frame on the main thread
//
// Groups are made once per name and reused by later loads, so bodies and
// track faces keep valid groups across reloads. Pair keys are 64-bit.
//
// Nothing in the contact callbacks allocates: the scratch tables and the
// fading list are fixed arrays.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>

class PRigidBody;
class QInfo;
class RAudioProducer;
class WorldParticleEmitter;
struct NewtonBody;
struct NewtonContact;
struct NewtonJoint;
struct NewtonMaterial;
struct RPhysMatPair;

// A sound of a pair with the volume it was last given (0..1).
struct RPhysMatChannel {
  RAudioProducer *producer = nullptr; // owned by the pair
  float volume = 0;
  void SetVolume(float v);
  void Place(const DVector3 &position, const DVector3 &velocity); // 3-D position and velocity
  void Stop();                                                    // loop off, volume 0
};

// The contact being processed; the manager holds one. The bodies' callbacks
// get a pointer to it.
struct RPhysMatContact {
  PRigidBody *body0 = nullptr, *body1 = nullptr; // null for a body without one (the track)
  NewtonBody *newtonBody0 = nullptr, *newtonBody1 = nullptr;
  float normalRelativeSpeed = 0; // normal . (velocity0 - velocity1)
  float forceMagnitude = 0;      // N
  float normalSpeed = 0;
  DVector3 position, normal; // world, on body 0
  DVector3 force;            // on body 0
  DVector3 relativeVelocity; // velocity0 - velocity1, at the centres
  DVector3 meanVelocity;
  DVector3 velocity0, velocity1;
  int32_t groupA = 0, groupB = 0;
  bool fast = false; // |relative velocity| >= 1 m/s
  bool newScratchAllowed = false;
  NewtonMaterial *material = nullptr;
  RPhysMatPair *pair = nullptr;
  RPhysMatChannel *scratchChannel = nullptr;
  WorldParticleEmitter *scratchParticles = nullptr;
};

typedef int (*RPhysMatOverlapCallback)(NewtonMaterial *material, NewtonBody *body0,
                                       NewtonBody *body1, int thread);
typedef void (*RPhysMatContactsCallback)(NewtonJoint *contactJoint, float timestep, int thread);

class RPhysMatMgr;

struct RPhysMatPair {
  RPhysMatPair() = default;
  ~RPhysMatPair(); // the scratch sound, then the impact sound
  RPhysMatPair(const RPhysMatPair &) = delete;
  RPhysMatPair &operator=(const RPhysMatPair &) = delete;

  int32_t groupA = 0, groupB = 0;
  bool collide = true;
  float elasticity = 0.4f;
  float kineticFriction = 0.5f;
  float staticFriction = 0.9f;
  float softness = 0.1f;
  float scratchAngleThreshold = 0.1f; // |normal relative speed| below this scratches
  float scratchSmoothness = 1.0f;     // weight of the previous volume
  RPhysMatChannel impact;
  float impactFactor = 1.0f;                       // volume per m/s of normal speed
  float impactSpeedThreshold = 0;                  // normal speed an impact must exceed
  WorldParticleEmitter *impactParticles = nullptr; // kept; nothing emits from it yet
  RPhysMatChannel scratch;                         // looping
  float scratchFactor = 1.0f;                      // volume per newton at 10 m/s and above
  float scratchForceThreshold = 0;                 // force a scratch must exceed
  WorldParticleEmitter *scratchParticles = nullptr;
  RPhysMatOverlapCallback overlapOverride = nullptr;
  RPhysMatContactsCallback contactsOverride = nullptr;
  RPhysMatMgr *manager = nullptr; // set by SetPair
};

class RPhysMatMgr {
public:
  enum { MAX_SCRATCHES = 256, MAX_FADING = 256, MAX_MATERIALS = 10000 };

  RPhysMatMgr();
  ~RPhysMatMgr();
  RPhysMatMgr(const RPhysMatMgr &) = delete;
  RPhysMatMgr &operator=(const RPhysMatMgr &) = delete;

  // trackDir: the loaded track's folder, or null.
  void LoadMaterials(const char *trackDir = nullptr);
  void LoadFile(QInfo *info);
  int AddMaterial(const char *name);
  int FindMaterial(const char *name) const;
  void SetPair(RPhysMatPair *pair); // takes it
  RPhysMatPair *FindPair(int a, int b) const;
  void Clear();
  void Update();
  void Dump(const char *title) const;
  int GetMaterialCount() const { return int(names_.size()); }
  int GetPairCount() const { return int(pairs_.size()); } // those with a record of their own

  static int64_t PairKey(int a, int b);
  static int OnOverlap(NewtonMaterial *material, NewtonBody *body0, NewtonBody *body1, int thread);
  static void OnContacts(NewtonJoint *contactJoint, float timestep, int thread);

  // Steps 8 to 11 of a contact whose fields are set and that moves at 1 m/s
  // or more: the bodies told, scratches continued or started, impacts played.
  void ProcessFastContact(const NewtonContact *key);

  // What the last processed contact was (the bodies' callbacks get it).
  RPhysMatContact contact;

  // For tests and the console: the scratches of this frame and the last,
  // and the sounds fading out.
  int GetScratchCount() const { return currentCount_; }
  int GetPreviousScratchCount() const { return previousCount_; }
  int GetFadingCount() const { return fadingCount_; }
  const RPhysMatChannel *GetFading(int i) const { return fading_[i]; }

private:
  struct Scratch {
    const NewtonContact *key;
    RPhysMatChannel *channel;
    WorldParticleEmitter *particles;
  };
  void Contacts(NewtonJoint *contactJoint);
  void LoadPair(QInfo *info, const std::string &entry);
  void LoadSound(RPhysMatChannel &sound, const char *file);
  Scratch *FindScratch(Scratch *table, int count, const NewtonContact *key);
  void AddScratch(const NewtonContact *key, RPhysMatChannel *channel,
                  WorldParticleEmitter *particles);
  void StartFading(RPhysMatChannel *channel);
  void ForgetPair(const RPhysMatPair *pair);
  void Emit(WorldParticleEmitter *particles);

  std::map<std::string, int> names_;  // this load's materials
  std::map<std::string, int> groups_; // every group made, kept for reloads
  const void *groupsWorld_ = nullptr; // the world the groups belong to
  std::map<int64_t, RPhysMatPair *> pairs_;
  std::unordered_set<int> loaded_; // the groups of names_
  RPhysMatPair plain_;             // every pair of loaded_ without a record
  bool reportContacts_ = false;    // collision.report_car_track_collision
  Scratch current_[MAX_SCRATCHES], previous_[MAX_SCRATCHES];
  int currentCount_ = 0, previousCount_ = 0;
  RPhysMatChannel *fading_[MAX_FADING];
  int fadingCount_ = 0;
};
