/*
 * Gives colliding bodies their friction, elasticity, sounds and particles according to their two
 * materials. Loading fills the name tables and hands each pair record to Newton as user data, and
 * the static callbacks get back to the manager through that record. They work in one shared
 * contact, which Contacts fills and ProcessFastContact acts on. Running scratches go into
 * current_, and Update compares that with previous_ to find the ones that ended. Loading, clearing
 * and Update hold the step lock, because the callbacks use the same tables.
 */
#include "engine/car/rphysmatmgr.h"

#include "engine/core/raudioproducer.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "platform/newton/newton.h"
#include "platform/sound/soundsystem.h"
#include "vaska/rigid/prigidbody.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "world/nodes/worldparticleemitter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const char *const ENGINE_FILE = "data/physics/materials.ini";

// Null without a physics world; materials and pairs can still be loaded then, they just aren't
// registered with Newton.
NewtonWorld *World() { return RCTX->newtonWorld ? RCTX->newtonWorld->GetNewtonWorld() : nullptr; }

DVector3 Vec(const float *v) { return DVector3(v[0], v[1], v[2]); }

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

int GroupOf(const NewtonBody *body) { return body ? NewtonBodyGetMaterialGroupID(body) : 0; }

} // namespace

// The producer gets the value clamped to 0..1, but volume keeps it as given, and both the scratch
// smoothing and the fade go on from that stored value.
void RPhysMatChannel::SetVolume(float v) {
  volume = v;
  if (producer) producer->SetVolume(v < 0 ? 0 : v > 1 ? 1 : v);
}

void RPhysMatChannel::Place(const DVector3 &position, const DVector3 &velocity) {
  if (!producer || !producer->GetChannel()) return;
  psnd::Vector p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z};
  producer->GetChannel()->Set3DAttributes(&p, &v);
}

// Silences the sound but keeps the producer, which belongs to the pair and goes with it.
void RPhysMatChannel::Stop() {
  if (producer) producer->SetLoop(false);
  SetVolume(0);
}

// Only the sounds are deleted; the particle systems come from RCTX and are not the pair's to free.
RPhysMatPair::~RPhysMatPair() {
  delete scratch.producer;
  delete impact.producer;
}

RPhysMatMgr::RPhysMatMgr() = default;

RPhysMatMgr::~RPhysMatMgr() { Clear(); }

// The larger group goes into the upper 32 bits, so the order of the arguments doesn't matter: (3,
// 7) and (7, 3) both give 7 * 2^32 + 3. The mask keeps the sign bits of the lower half out of the
// upper one.
int64_t RPhysMatMgr::PairKey(int a, int b) {
  const int64_t lo = std::min(a, b), hi = std::max(a, b);
  return (hi << 32) + (lo & 0xffffffff);
}

void RPhysMatMgr::Clear() {
  // The steps' contacts reach the tables and pairs from the physics thread.
  RStepLock lock;
  // The tables point at channels inside the pair records, so the sounds are stopped and the counts
  // zeroed before the pairs are deleted. The groups_ map is left alone, so the next load finds its
  // groups again.
  for (int i = 0; i < currentCount_; i++)
    if (current_[i].channel) current_[i].channel->Stop();
  for (int i = 0; i < previousCount_; i++)
    if (previous_[i].channel) previous_[i].channel->Stop();
  for (int i = 0; i < fadingCount_; i++) fading_[i]->Stop();
  currentCount_ = previousCount_ = fadingCount_ = 0;
  names_.clear();
  loaded_.clear();
  for (auto &p : pairs_) delete p.second;
  pairs_.clear();
}

void RPhysMatMgr::LoadMaterials(const char *trackDir) {
  RStepLock lock;
  // Clear takes the step lock again while it is held here, so the lock must allow the same thread
  // to enter twice.
  Clear();
  NewtonWorld *world = World();
  if (groupsWorld_ != world) {
    // Groups belong to their world; a new world starts without them.
    groups_.clear();
    groupsWorld_ = world;
  }
  reportContacts_ =
      RCTX->info && RCTX->info->GetBool("collision.report_car_track_collision", false);
  const int defaultGroup = world ? NewtonMaterialGetDefaultGroupID(world) : 0;
  // The default material is in names_ but not in groups_: its group comes from the world and isn't
  // created here.
  names_["default"] = defaultGroup;
  loaded_.insert(defaultGroup);
  // Pairs without a block of their own share the plain record; made one by
  // one they cost the square of the materials.
  plain_.manager = this;
  if (world) NewtonMaterialSetUnsetPairCallback(world, &plain_, &OnOverlap, &OnContacts);
  // The default group gets a record of its own, with the values of a new RPhysMatPair; a pair
  // block for default with itself replaces it.
  RPhysMatPair *pair = new RPhysMatPair;
  pair->groupA = pair->groupB = defaultGroup;
  SetPair(pair);

  // Without the engine's file the track's file isn't read either, and only the default material is
  // left.
  if (!QFileExists(ENGINE_FILE)) {
    qwarn("RPhysMatMgr::LoadMaterials() Materials can not be loaded, missing %s.", ENGINE_FILE);
    return;
  }
  {
    QInfo info(ENGINE_FILE);
    LoadFile(&info);
  }
  // The track's file is read second, so its pairs replace the engine's pairs of the same two
  // materials, and it can name materials the engine's file declared.
  if (trackDir && *trackDir) {
    const std::string path = std::string(trackDir) + "/materials.ini";
    if (QFileExists(path.c_str())) {
      QInfo info(path.c_str());
      LoadFile(&info);
    }
  }
}

// Blocks are handled in the order they come, so a material must be listed before the first pair
// that names it.
void RPhysMatMgr::LoadFile(QInfo *info) {
  QInfoIterator top(info);
  qstring entry;
  while (top.GetNext(entry)) {
    const std::string name = entry.GetCString();
    if (StartsWith(name, "materials")) {
      QInfoIterator it(info, name.c_str());
      qstring material;
      while (it.GetNext(material)) {
        std::string m = material.GetCString();
        // Only what follows the last dot counts as the name: "materials.grass" becomes "grass".
        const size_t dot = m.rfind('.');
        if (dot != std::string::npos) m = m.substr(dot + 1);
        // The count includes "default". The break leaves this block only; reading goes on with the
        // next one.
        if (int(names_.size()) >= MAX_MATERIALS) {
          qwarn("RPhysMatMgr::LoadMaterials() Too many materials (more than %d); %s and the rest "
                "are ignored.",
                MAX_MATERIALS, m.c_str());
          break;
        }
        if (AddMaterial(m.c_str()) < 0)
          qwarn("RPhysMatMgr::LoadMaterials() Material %s already exists.", m.c_str());
      }
    } else if (!StartsWith(name, "pair_")) {
      qwarn("RPhysMatMgr::LoadMaterials() Unknown begin of block: %s.", name.c_str());
    } else {
      LoadPair(info, name);
    }
  }
}

// Takes the two names from the block's title: "pair_steel&grass" loses its first five characters
// and is split at the ampersand into "steel" and "grass". A missing or unknown name drops the
// whole block, and the pair then keeps whatever applied before.
void RPhysMatMgr::LoadPair(QInfo *info, const std::string &entry) {
  const std::string body = entry.substr(5);
  const size_t amp = body.find('&');
  const std::string a = amp == std::string::npos ? body : body.substr(0, amp);
  const std::string b = amp == std::string::npos ? std::string() : body.substr(amp + 1);
  if (a.empty() || b.empty()) {
    qwarn("RPhysMatMgr::LoadMaterials() Enter existing material pairs for %s.", entry.c_str());
    return;
  }
  for (const std::string *m : {&a, &b})
    if (!names_.count(*m)) {
      qwarn("RPhysMatMgr::LoadMaterials() Material %s does not exist.", m->c_str());
      return;
    }
  RPhysMatPair *pair = new RPhysMatPair;
  pair->groupA = names_[a];
  pair->groupB = names_[b];
  // Returns a temporary string, so its c_str() is good only within the call it is passed to.
  auto key = [&](const char *k) { return entry + "." + k; };
  // These fallbacks are not all the same as the defaults of RPhysMatPair. Both sound factors are 0
  // here against 1 there, so a block that names a sound but no factor gives impacts a volume of 0.
  pair->elasticity = info->GetFloat(key("elasticity").c_str(), 0.4f);
  pair->collide = info->GetBool(key("collide").c_str(), true);
  pair->staticFriction = info->GetFloat(key("static_friction").c_str(), 0.9f);
  pair->kineticFriction = info->GetFloat(key("kinetic_friction").c_str(), 0.5f);
  pair->softness = info->GetFloat(key("softness").c_str(), 0.1f);
  pair->impactFactor = info->GetFloat(key("sound.impact.factor").c_str(), 0);
  pair->impactSpeedThreshold = info->GetFloat(key("sound.impact.speedthreshold").c_str(), 0);
  pair->scratchFactor = info->GetFloat(key("sound.scratch.factor").c_str(), 0);
  pair->scratchForceThreshold = info->GetFloat(key("sound.scratch.forcethreshold").c_str(), 0);
  pair->scratchAngleThreshold = info->GetFloat(key("sound.scratch.anglethreshold").c_str(), 2);
  // Kept off both ends, so the old volume and the new target each have some weight in the
  // smoothing of ProcessFastContact.
  pair->scratchSmoothness =
      std::clamp(info->GetFloat(key("sound.scratch.smoothness").c_str(), 1), 0.0001f, 0.9999f);
  LoadSound(pair->impact, info->GetStringTemp(key("sound.impact.file").c_str(), ""));
  LoadSound(pair->scratch, info->GetStringTemp(key("sound.scratch.file").c_str(), ""));
  for (auto [k, slot] : {std::pair{"sound.impact.particlesystem", &pair->impactParticles},
                         std::pair{"sound.scratch.particlesystem", &pair->scratchParticles}}) {
    const std::string system = info->GetStringTemp(key(k).c_str(), "");
    if (!system.empty()) *slot = RCTX->FindParticleSystem(system.c_str());
  }
  // LoadSound turns looping off for every sound, so this has to come after it.
  if (pair->scratch.producer) pair->scratch.producer->SetLoop(true);
  SetPair(pair);
}

// Tries the path as written, then under data/audio/. On failure the channel keeps its null
// producer, which the users of the channel check for, so the pair works without that sound.
void RPhysMatMgr::LoadSound(RPhysMatChannel &sound, const char *file) {
  if (!RCTX->audio || !file || !*file) return;
  std::string path = file;
  if (!QFileExists(path.c_str())) path = std::string("data/audio/") + file;
  if (!QFileExists(path.c_str())) {
    qwarn("RPhysMatMgr::LoadMaterials(): can't load %s (file does not exist?).", file);
    return;
  }
  RAudioProducer *producer = new RAudioProducer(path.c_str());
  if (!producer->GetSample()) {
    qwarn("RPhysMatMgr::LoadMaterials(): can't load %s (file does not exist?).", file);
    delete producer;
    return;
  }
  producer->SetLoop(false);
  sound.producer = producer;
}

int RPhysMatMgr::AddMaterial(const char *name) {
  if (names_.count(name)) {
    qwarn("RPhysMatMgr:AddMaterial(%s) failed to insert", name);
    return -1;
  }
  NewtonWorld *world = World();
  int group;
  // A name that already has a group in this world gets the same one again, so bodies that hold the
  // number stay valid after a reload.
  auto made = groups_.find(name);
  if (made != groups_.end()) {
    group = made->second;
  } else {
    // Without a world the groups are numbered 1, 2, 3 and so on, which leaves 0 to the default
    // material.
    group = world ? NewtonMaterialCreateGroupID(world) : int(groups_.size()) + 1;
    groups_[name] = group;
  }
  names_[name] = group;
  loaded_.insert(group);
  return group;
}

// An empty name quietly means the default material; an unknown one gives the same 0 with a
// warning.
int RPhysMatMgr::FindMaterial(const char *name) const {
  if (!name || !*name) return 0;
  auto it = names_.find(name);
  if (it != names_.end()) return it->second;
  qwarn("Material '%s' does not exist.", name);
  return 0;
}

// Returns null when a group isn't part of the current load, and Contacts then leaves the contact
// as Newton set it up. Otherwise the result may be the shared plain_, so a change made through it
// would reach every pair without a record.
RPhysMatPair *RPhysMatMgr::FindPair(int a, int b) const {
  auto it = pairs_.find(PairKey(a, b));
  if (it != pairs_.end()) return it->second;
  // Every two materials of this load make a pair, most with the plain values.
  if (loaded_.count(a) && loaded_.count(b)) return const_cast<RPhysMatPair *>(&plain_);
  return nullptr;
}

void RPhysMatMgr::ForgetPair(const RPhysMatPair *pair) {
  // Nothing may keep pointing at the sounds of a record that goes.
  auto keep = [pair](const RPhysMatChannel *c) {
    return c != &pair->scratch && c != &pair->impact;
  };
  // Closes the gaps in place and keeps the order, which the binary search in FindScratch depends
  // on. Entries with a null channel, such as scratches with particles only, stay.
  auto sweep = [&](Scratch *table, int &count) {
    int n = 0;
    for (int i = 0; i < count; i++)
      if (keep(table[i].channel)) table[n++] = table[i];
    count = n;
  };
  sweep(current_, currentCount_);
  sweep(previous_, previousCount_);
  int n = 0;
  for (int i = 0; i < fadingCount_; i++)
    if (keep(fading_[i])) fading_[n++] = fading_[i];
  fadingCount_ = n;
}

// Takes ownership and replaces an earlier record of the same two groups. It takes no lock itself;
// during a load LoadMaterials holds it.
void RPhysMatMgr::SetPair(RPhysMatPair *pair) {
  pair->manager = this;
  RPhysMatPair *&slot = pairs_[PairKey(pair->groupA, pair->groupB)];
  // Setting the same record again deletes nothing and just registers its values anew. An old
  // record is forgotten before it is deleted, since the scratch and fading tables may point into
  // it.
  if (slot && slot != pair) {
    ForgetPair(slot);
    delete slot;
  }
  slot = pair;
  NewtonWorld *world = World();
  if (!world) return;
  const int a = pair->groupA, b = pair->groupB;
  // The record itself is the user data, so it must stay at its address while it is registered.
  NewtonMaterialSetCollisionCallback(world, a, b, pair,
                                     pair->overlapOverride ? pair->overlapOverride : &OnOverlap,
                                     pair->contactsOverride ? pair->contactsOverride : &OnContacts);
  NewtonMaterialSetDefaultSoftness(world, a, b, pair->softness);
  NewtonMaterialSetDefaultElasticity(world, a, b, pair->elasticity);
  NewtonMaterialSetDefaultCollidable(world, a, b, pair->collide);
  NewtonMaterialSetDefaultFriction(world, a, b, pair->staticFriction, pair->kineticFriction);
}

void RPhysMatMgr::Dump(const char *title) const {
  qmsg("PhysMatMgr [%s]\n", title);
  for (const auto &m : names_) qmsg("%d: %s\n", m.second, m.first.c_str());
}

// Decides whether two bodies may touch at all: 0 refuses the contact, 1 lets it through. Either
// body can refuse, by its switch or its filter.
int RPhysMatMgr::OnOverlap(NewtonMaterial *material, NewtonBody *nb0, NewtonBody *nb1, int) {
  auto *pair = static_cast<RPhysMatPair *>(NewtonMaterialGetMaterialPairUserData(material));
  RPhysMatContact scratch;
  // Without a manager the filters still get a valid contact, a local one. In the manager's contact
  // only the two bodies are fresh at this point; the other fields are still those of the contact
  // processed before.
  RPhysMatContact &c = pair && pair->manager ? pair->manager->contact : scratch;
  c.body0 = static_cast<PRigidBody *>(NewtonBodyGetUserData(nb0));
  c.body1 = static_cast<PRigidBody *>(NewtonBodyGetUserData(nb1));
  if (!c.body0 && !c.body1) return 0;
  // A sleeping body against one without a PRigidBody, such as the track, needs no contact.
  if (!c.body0 && NewtonBodyGetSleepState(nb1)) return 0;
  if (!c.body1 && NewtonBodyGetSleepState(nb0)) return 0;
  PRigidBody *bodies[2] = {c.body0, c.body1};
  for (int side = 0; side < 2; side++) {
    PRigidBody *b = bodies[side];
    if (!b) continue;
    if (b->collisionsOff) return 0;
    if (b->collisionFilter && !b->collisionFilter(side, &c, b->callbackUser)) return 0;
  }
  return 1;
}

// The joint carries no user data of ours, so its contacts are searched for the first whose
// material leads to a manager. Contacts then walks the whole joint itself, hence the return after
// one call.
void RPhysMatMgr::OnContacts(NewtonJoint *joint, float, int) {
  for (NewtonContact *k = NewtonContactJointGetFirstContact(joint); k;
       k = NewtonContactJointGetNextContact(joint, k)) {
    NewtonMaterial *m = NewtonContactGetMaterial(k);
    auto *pair =
        m ? static_cast<RPhysMatPair *>(NewtonMaterialGetMaterialPairUserData(m)) : nullptr;
    if (pair && pair->manager) {
      pair->manager->Contacts(joint);
      return;
    }
  }
}

void RPhysMatMgr::Contacts(NewtonJoint *joint) {
  RPhysMatContact &c = contact;
  c.newtonBody0 = NewtonJointGetBody0(joint);
  c.newtonBody1 = NewtonJointGetBody1(joint);
  c.body0 =
      c.newtonBody0 ? static_cast<PRigidBody *>(NewtonBodyGetUserData(c.newtonBody0)) : nullptr;
  c.body1 =
      c.newtonBody1 ? static_cast<PRigidBody *>(NewtonBodyGetUserData(c.newtonBody1)) : nullptr;
  if (reportContacts_)
    RCTX->ConsolePrint("Contact %s - %s\n", c.body0 ? c.body0->GetName() : "null",
                       c.body1 ? c.body1->GetName() : "null");

  float v0[3] = {0, 0, 0}, v1[3] = {0, 0, 0};
  if (c.newtonBody0) NewtonBodyGetVelocity(c.newtonBody0, v0);
  if (c.newtonBody1) NewtonBodyGetVelocity(c.newtonBody1, v1);
  c.velocity0 = Vec(v0);
  c.velocity1 = Vec(v1);
  c.relativeVelocity = c.velocity0 - c.velocity1;
  // Comparing the square with 1 saves the root, as 1 m/s squared is still 1.
  c.fast = c.relativeVelocity.LengthSquared() >= 1;
  c.newScratchAllowed = true;
  c.meanVelocity = (c.velocity0 + c.velocity1) * 0.5f;

  // The strongest contact of the pair; ties keep the earlier one.
  NewtonContact *chosen = nullptr;
  float bestForce = 0, bestSpeed = 0;
  for (NewtonContact *k = NewtonContactJointGetFirstContact(joint); k;
       k = NewtonContactJointGetNextContact(joint, k)) {
    NewtonMaterial *m = NewtonContactGetMaterial(k);
    if (!m) continue;
    const float s = NewtonMaterialGetContactNormalSpeed(m);
    float f[3];
    NewtonMaterialGetContactForce(m, c.newtonBody0, f);
    // Only compared with other squares, so no root is needed; the force itself is read again once
    // a contact is chosen.
    const float f2 = Vec(f).LengthSquared();
    if (f2 > bestForce || s > bestSpeed) {
      chosen = k;
      bestForce = f2;
      bestSpeed = s;
    }
  }
  // Both marks start at 0, so a joint whose contacts have no force and no positive normal speed
  // ends here.
  if (!chosen) return;

  c.material = NewtonContactGetMaterial(chosen);
  // A static body (the track) takes its group from the face it touches.
  c.groupA = c.body0 || !c.newtonBody0 ? GroupOf(c.newtonBody0)
                                       : NewtonMaterialGetContactFaceAttribute(c.material);
  // A missing Newton body has no face to ask and goes to GroupOf, which gives 0.
  c.groupB = c.body1 || !c.newtonBody1 ? GroupOf(c.newtonBody1)
                                       : NewtonMaterialGetContactFaceAttribute(c.material);
  // Looked up again by group, not taken from the material's user data: a track face can have
  // another group than the track's body, and that face decides the pair.
  RPhysMatPair *pair = FindPair(c.groupA, c.groupB);
  c.pair = pair;
  if (!pair) return;

  NewtonMaterialSetContactElasticity(c.material, pair->elasticity);
  // The last argument selects the tangent direction; both get the same friction, so sliding feels
  // alike either way.
  NewtonMaterialSetContactFrictionCoef(c.material, pair->staticFriction, pair->kineticFriction, 0);
  NewtonMaterialSetContactFrictionCoef(c.material, pair->staticFriction, pair->kineticFriction, 1);
  // A slow contact gets its friction and elasticity but no callbacks, sounds or particles. It
  // isn't entered in current_ either, so a scratch that drops below 1 m/s is faded by the next
  // Update.
  if (!c.fast) return;

  c.normalSpeed = NewtonMaterialGetContactNormalSpeed(c.material);
  float f[3], p[3], n[3];
  NewtonMaterialGetContactForce(c.material, c.newtonBody0, f);
  c.force = Vec(f);
  c.forceMagnitude = c.force.Length();
  NewtonMaterialGetContactPositionAndNormal(c.material, c.newtonBody0, p, n);
  c.position = Vec(p);
  c.normal = Vec(n);
  // Taken from the velocities of the bodies' centres, unlike normalSpeed, which Newton gives for
  // the contact itself.
  c.normalRelativeSpeed = c.normal.Dot(c.relativeVelocity);
  ProcessFastContact(chosen);
}

void RPhysMatMgr::Emit(WorldParticleEmitter *particles) {
  const RPhysMatContact &c = contact;
  // One particle for each million of speed times force, rounded down: 25 m/s at 100000 N is 2.5
  // and gives 2, and anything under a million gives none.
  const int count = int(c.relativeVelocity.Length() * c.forceMagnitude * 0.000001f);
  DVector3 velocity = c.meanVelocity;
  particles->Spawn(c.position, nullptr, &velocity, count);
}

void RPhysMatMgr::ProcessFastContact(const NewtonContact *key) {
  RPhysMatContact &c = contact;
  RPhysMatPair *pair = c.pair;
  // The contact is reused, so the last one's scratch is cleared before the bodies' callbacks see
  // it.
  c.scratchChannel = nullptr;
  c.scratchParticles = nullptr;
  PRigidBody *bodies[2] = {c.body0, c.body1};
  for (int side = 0; side < 2; side++)
    if (bodies[side] && bodies[side]->contactCallback)
      bodies[side]->contactCallback(side, &c, bodies[side]->callbackUser);
  // The bodies have been told by now; what follows needs the pair's values.
  if (!pair) return;

  const float speed = c.relativeVelocity.Length();
  // The current table comes first, as a contact can be processed several times between two
  // Updates; the previous one holds the scratches carried over from the last.
  Scratch *s = FindScratch(current_, currentCount_, key);
  if (!s) s = FindScratch(previous_, previousCount_, key);
  if (s) {
    // A copy, so that the entry doesn't depend on what AddScratch does to the tables.
    const Scratch found = *s;
    if (RPhysMatChannel *ch = found.channel) {
      ch->Place(c.position, c.relativeVelocity);
      const float k = std::min(0.1f * speed, 1.0f);
      const float target = k * c.forceMagnitude * pair->scratchFactor;
      // Moves the volume part of the way to the target. At 5 m/s k is 0.5; with 2000 N and a
      // factor of 0.0005 the target is 0.5, and smoothness 0.9 takes a volume of 0.1 to 0.05 +
      // 0.09 = 0.14.
      ch->SetVolume(target * (1 - pair->scratchSmoothness) + pair->scratchSmoothness * ch->volume);
    }
    if (found.particles) Emit(found.particles);
    // Entering it in the current table is what keeps the scratch alive through the next Update.
    AddScratch(key, found.channel, found.particles);
    c.newScratchAllowed = false;
  }

  // Also played while a scratch goes on. With a factor of 0.1, a normal speed of 4 gives volume
  // 0.4.
  if (pair->impact.producer && c.normalSpeed > pair->impactSpeedThreshold) {
    pair->impact.producer->Play();
    pair->impact.Place(c.position, c.relativeVelocity);
    pair->impact.SetVolume(pair->impactFactor * c.normalSpeed);
  }

  // The threshold is a speed along the normal, not an angle: with 2, a contact at 1.5 m/s either
  // way slides enough to scratch, while one at 2 does not.
  const float angle = pair->scratchAngleThreshold;
  if (c.newScratchAllowed && -angle < c.normalRelativeSpeed && c.normalRelativeSpeed < angle &&
      c.forceMagnitude > pair->scratchForceThreshold) {
    // Stays null for a pair without a scratch sound; the scratch is tracked all the same, so its
    // particles go on.
    RPhysMatChannel *channel = nullptr;
    if (pair->scratch.producer) {
      channel = &pair->scratch;
      channel->producer->Play();
      // A quiet start; later contacts bring the volume up through the smoothing above.
      channel->SetVolume(0.1f);
      channel->Place(c.position, c.relativeVelocity);
    }
    if (pair->scratchParticles) Emit(pair->scratchParticles);
    c.scratchChannel = channel;
    c.scratchParticles = pair->scratchParticles;
    AddScratch(key, channel, pair->scratchParticles);
  }
}

// Binary search, so the table must be sorted by key. std::less is used because it orders pointers
// to unrelated objects, which a plain < doesn't promise.
RPhysMatMgr::Scratch *RPhysMatMgr::FindScratch(Scratch *table, int count,
                                               const NewtonContact *key) {
  Scratch *end = table + count;
  Scratch *at = std::lower_bound(table, end, key, [](const Scratch &s, const NewtonContact *k) {
    return std::less<const NewtonContact *>()(s.key, k);
  });
  return at != end && at->key == key ? at : nullptr;
}

void RPhysMatMgr::AddScratch(const NewtonContact *key, RPhysMatChannel *channel,
                             WorldParticleEmitter *particles) {
  // One entry per contact: a known key is updated where it stands.
  if (Scratch *s = FindScratch(current_, currentCount_, key)) {
    s->channel = channel;
    s->particles = particles;
    return;
  }
  if (currentCount_ >= MAX_SCRATCHES) return; // untracked: it simply ends with its contact
  Scratch *end = current_ + currentCount_;
  Scratch *at = std::lower_bound(current_, end, key, [](const Scratch &s, const NewtonContact *k) {
    return std::less<const NewtonContact *>()(s.key, k);
  });
  // Shifts the larger keys up by one, from the back because the ranges overlap. The check for a
  // full table above leaves room for the last.
  std::move_backward(at, end, end + 1);
  *at = {key, channel, particles};
  currentCount_++;
}

// With the list full the sound is cut at once, so none is left playing unattended.
void RPhysMatMgr::StartFading(RPhysMatChannel *channel) {
  for (int i = 0; i < fadingCount_; i++)
    if (fading_[i] == channel) return; // one fade per sound
  if (fadingCount_ < MAX_FADING)
    fading_[fadingCount_++] = channel;
  else
    channel->Stop();
}

void RPhysMatMgr::Update() {
  RStepLock lock;
  for (int i = 0; i < previousCount_; i++) {
    const Scratch &s = previous_[i];
    // In the last frame's table but not in this one's: the contact ended, slowed down or found no
    // room.
    if (s.channel && !FindScratch(current_, currentCount_, s.key)) StartFading(s.channel);
  }
  std::copy(current_, current_ + currentCount_, previous_);
  previousCount_ = currentCount_;
  // The table starts empty, so each scratch must be entered again before the next Update to go on.
  currentCount_ = 0;
  int n = 0;
  for (int i = 0; i < fadingCount_; i++) {
    RPhysMatChannel *ch = fading_[i];
    // Loses 0.1 per Update, starting in the one that found the end: 0.25 goes to 0.15, 0.05 and
    // -0.05, and the fourth call stops the sound and drops it from the list.
    if (ch->volume < 0.01f) {
      ch->Stop();
    } else {
      ch->SetVolume(ch->volume - 0.1f);
      fading_[n++] = ch;
    }
  }
  fadingCount_ = n;
}
