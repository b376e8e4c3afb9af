// The engine's particle systems (smoke, dust, sparks, spray) by id: each an
// emitter made from one section (its type) of the particle definitions
// "data/renderer/particles.ini", hung under the manager's node in the scene,
// found again by id (letter case ignored), reloaded when the file changes,
// and removed. Every emission also goes to the multiview slaves.
#pragma once

#include "vendax/core/qstring.h"
#include "world/nodes/worldbillboardnode.h"

#include <map>

class QInfo;
class WorldParticleEmitter;
class WorldScene;

class RParticleManager : public WorldGroupNode {
public:
  static constexpr const char *SHADER_FOLDER = "data/renderer/shaders";
  static constexpr const char *DEFINITIONS = "data/renderer/particles.ini";

  // definitions: the owner's tree of the definition file, which Reload
  // replaces. One system a top-level entry is made, its name as type and id.
  RParticleManager(WorldScene *scene, QInfo **definitions);
  ~RParticleManager() override;

  bool AddParticleSystem(const char *type, const char *id, WorldParticleEmitter **result = nullptr);
  WorldParticleEmitter *FindSystem(const char *id) const;
  bool RemoveSystem(WorldParticleEmitter *system);
  void Reload();
  void DbgPrint() const;
  int GetCount() const { return int(systems_.size()); }

private:
  struct IdLess {
    bool operator()(const qstring &a, const qstring &b) const { return a < b; }
  };
  std::map<qstring, WorldParticleEmitter *, IdLess> systems_;
  QInfo **definitions_;
};
