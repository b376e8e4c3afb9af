// The difficulty levels: up to five (0 to 4) from the settings trees
// "levels.level%d"; level 0 always exists. Each level's factors are
// parameters under "level%d" of the manager's parameter root, so the console
// and scripts read and change them by path (level1.grip_factor).
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class PSystem;
class QInfo;

struct RLevel {
  int32_t number = 0;
  qstring name;           // levels.level%d.name, "<level>"
  float gripFactor = 1;   // .grip
  float torqueFactor = 1; // .torque
  int tuningSet = 1;      // .system_model_switch
  float accFactor = 1;    // .acc_factor
  float ffFactor = 1;     // .ff_factor
  float damageFactor = 1; // .damage_factor
  PSystem *parameters = nullptr;
};

class RLevels {
public:
  enum { MAX_LEVELS = 5 };

  explicit RLevels(QInfo *settings);
  ~RLevels(); // the levels and their parameter nodes
  RLevels(const RLevels &) = delete;
  RLevels &operator=(const RLevels &) = delete;

  // Numbers 0 to count - 1 whose slot holds a level give it; any other
  // number gives level 0.
  RLevel *Get(int number) const;
  int GetCount() const { return count_; }

private:
  RLevel *Create(QInfo *settings, int number);

  RLevel *levels_[MAX_LEVELS] = {};
  int count_ = 0;
};
