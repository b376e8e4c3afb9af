/*
 * Builds the table of difficulty levels from the settings, hands levels out by number and frees
 * them. The constructor picks the slots to fill, and Create makes each level, ties its parameters
 * to the level's own fields and counts it. Create hangs each parameter node under
 * RCTX->parameterRoot, so that root has to be in place before the table is made.
 */
#include "engine/manager/rlevels.h"

#include "engine/core/rcontext.h"
#include "vaska/params/psystem.h"
#include "vendax/core/qinfo.h"

#include <string>

namespace {

bool HasTree(QInfo *settings, const char *path) {
  // A tree counts as present when the settings or one of their fallbacks has it.
  for (QInfo *s = settings; s; s = s->GetFallback())
    if (s->IsTree(path)) return true;
  return false;
}

} // namespace

RLevels::RLevels(QInfo *settings) {
  for (int n = 0; n < MAX_LEVELS; n++) {
    std::string tree = "levels.level" + std::to_string(n);
    // Slot 0 is filled even without settings, because Get falls back to it.
    if (n == 0 || (settings && HasTree(settings, tree.c_str()))) levels_[n] = Create(settings, n);
  }
}

RLevels::~RLevels() {
  for (RLevel *&level : levels_) {
    if (!level) continue;
    // The parameters hold addresses of the level's fields, so they go before the level does.
    delete level->parameters;
    delete level;
    level = nullptr;
  }
}

RLevel *RLevels::Get(int number) const {
  if (number >= 0 && number < count_ && levels_[number]) return levels_[number];
  return levels_[0];
}

RLevel *RLevels::Create(QInfo *settings, int number) {
  auto *level = new RLevel;
  level->number = number;
  level->name = "<level>";
  std::string node = "level" + std::to_string(number);
  PSystem *p = new PSystem(node.c_str(), RCTX->parameterRoot);
  p->AddParameterFloat("grip_factor", "", &level->gripFactor);
  p->AddParameterFloat("torque_factor", "", &level->torqueFactor);
  p->AddParameterFloat("acc_factor", "", &level->accFactor);
  p->AddParameterFloat("ff_factor", "", &level->ffFactor);
  p->AddParameterFloat("damage_factor", "", &level->damageFactor);
  p->AddParameterInt("tuningset", "", &level->tuningSet);
  level->parameters = p;
  // Without settings the level keeps the defaults of RLevel. For number 1 the key is
  // "levels.level1.", so the grip comes from "levels.level1.grip".
  if (settings) {
    std::string key = "levels." + node + ".";
    settings->GetString((key + "name").c_str(), level->name, "<level>");
    level->gripFactor = settings->GetFloat((key + "grip").c_str(), 1.0f);
    level->torqueFactor = settings->GetFloat((key + "torque").c_str(), 1.0f);
    level->tuningSet = settings->GetInt((key + "system_model_switch").c_str(), 1);
    level->accFactor = settings->GetFloat((key + "acc_factor").c_str(), 1.0f);
    level->ffFactor = settings->GetFloat((key + "ff_factor").c_str(), 1.0f);
    level->damageFactor = settings->GetFloat((key + "damage_factor").c_str(), 1.0f);
  }
  count_++;
  return level;
}
