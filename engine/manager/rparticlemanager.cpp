/*
 * Keeps particle emitters in a map by id and hangs each one under this node in the scene. The
 * constructor makes one emitter per path its iterator yields from the definitions, and
 * AddParticleSystem makes further ones on request. The map decides ownership: RemoveSystem and the
 * destructor delete what it holds. Each emitter gets a spawn hook that passes its emissions on
 * through RCTX.
 */
#include "engine/manager/rparticlemanager.h"

#include "engine/core/rcontext.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/scene/worldscene.h"

#include <string>
#include <vector>

namespace {

// Every emission to the slaves as well; the multiview part forwards it only
// while slaves are connected.
void ForwardEmission(WorldParticleEmitter *emitter, const DVector3 &position, const DVector3 *color,
                     const DVector3 *velocity, int count) {
  RCTX->ForwardParticle(emitter, position, color, velocity, count);
}

} // namespace

RParticleManager::RParticleManager(WorldScene *worldScene, QInfo **definitions)
    : WorldGroupNode(worldScene, "particleManager"), definitions_(definitions) {
  // The manager enters the scene first, since AddParticleSystem hangs the emitters below it.
  worldScene->AddNode(this, nullptr);
  if (!definitions_ || !*definitions_) return;
  // The names are copied out first, so the walk over the definitions is finished before emitters
  // are built from the same tree.
  std::vector<std::string> types;
  QInfoIterator it(*definitions_);
  for (qstring path; it.GetNext(path);) types.push_back(path.GetCString());
  for (const std::string &type : types) AddParticleSystem(type.c_str(), type.c_str());
}

RParticleManager::~RParticleManager() {
  // The emitters under the manager's node go first.
  std::vector<WorldParticleEmitter *> children;
  // Collected before anything is removed, because RemoveSystem deletes the node whose GetNext this
  // walk would need. Children that aren't in the map are left alone.
  for (WorldNode *n = GetFirstChild(); n; n = n->GetNext())
    for (const auto &entry : systems_)
      if (entry.second == n) children.push_back(entry.second);
  for (WorldParticleEmitter *e : children) RemoveSystem(e);
  if (!systems_.empty()) {
    qwarn("RParticleManager dtor: still %d undestroyed particle systems", int(systems_.size()));
    int n = 1;
    for (const auto &entry : systems_)
      qwarn("- %d) id: %s, type: %s", n++, entry.first.GetCString(), entry.second->GetName());
    // Reported, and still ours: nothing is left behind.
    for (const auto &entry : systems_) delete entry.second;
    systems_.clear();
  }
}

// The result is nulled at once, so a caller sees null after any failure. The pointer handed out
// stays owned by the map and must go back through RemoveSystem, not be deleted.
bool RParticleManager::AddParticleSystem(const char *type, const char *id,
                                         WorldParticleEmitter **result) {
  if (result) *result = nullptr;
  QInfo *definitions = definitions_ ? *definitions_ : nullptr;
  if (!type || !definitions || !definitions->PathExists(type)) {
    qwarn("RParticleManager: tried to add particle system with type '%s' and name: '%s'. Not found "
          "in particles.ini",
          type ? type : "", id ? id : "");
    return false;
  }
  // An id already taken gets a number, so that each caller owns its own
  // system (two cars of one model name theirs alike).
  qstring key = id ? id : "";
  // If "smoke" is taken the new system becomes "smoke#2", then "smoke#3". FindSystem("smoke")
  // still returns the first, so a caller that needs its own system has to keep the pointer from
  // result.
  for (int n = 2; systems_.count(key); n++)
    key = (std::string(id ? id : "") + "#" + std::to_string(n)).c_str();
  auto *emitter = new WorldParticleEmitter(GetScene(), definitions, type, SHADER_FOLDER);
  emitter->spawnHook = &ForwardEmission;
  auto inserted = systems_.emplace(key, emitter);
  if (!inserted.second) {
    qwarn("RParticleManager: Adding particle system failed");
    delete emitter;
    return false;
  }
  GetScene()->AddNode(emitter, this);
  if (result) *result = inserted.first->second;
  return true;
}

// A null id is looked up as the empty string, the same key AddParticleSystem gives it.
WorldParticleEmitter *RParticleManager::FindSystem(const char *id) const {
  auto it = systems_.find(qstring(id ? id : ""));
  return it == systems_.end() ? nullptr : it->second;
}

// Searches by pointer, because a system may be stored under a numbered id its caller never saw. A
// pointer that isn't in the map is reported and not deleted.
bool RParticleManager::RemoveSystem(WorldParticleEmitter *system) {
  if (!system) return false;
  for (auto it = systems_.begin(); it != systems_.end(); ++it) {
    if (it->second != system) continue;
    delete system;
    systems_.erase(it);
    return true;
  }
  qerr("RParticleManager::RemoveSystem(%p): system not found", static_cast<void *>(system));
  return true;
}

// Replaces the tree through the owner's own pointer, so the owner sees the new one too. Existing
// emitters are reloaded in place and pointers to them stay valid; a section new to the file gets
// no emitter here.
void RParticleManager::Reload() {
  if (!definitions_) return;
  delete *definitions_;
  *definitions_ = new QInfo(DEFINITIONS);
  for (const auto &entry : systems_) entry.second->Reload(*definitions_, SHADER_FOLDER);
}

void RParticleManager::DbgPrint() const {
  if (systems_.empty()) {
    qmsg("RParticleManager::DbgPrint: no particle systems in manager");
    return;
  }
  qmsg("------ RParticleManager list of particle systems (count %d) ------\n",
       int(systems_.size()));
  int n = 1;
  for (const auto &entry : systems_)
    qmsg("- %d) id: %s, type: %s\n", n++, entry.first.GetCString(), entry.second->GetName());
  qmsg("------- End of Particle Manager's particle list -------\n");
}
