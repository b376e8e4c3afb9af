// The draw order of a frame's render blocks: by shader order (DShader::Compare),
// then position buffer (descending), then distance (farther first for shaders
// whose first layer's source factor is GL_ONE, nearer first for the rest).
//
// Each block's keys are read once into a compact record and the records are
// sorted, instead of comparing the blocks themselves: comparing blocks reads
// each block's shader, node and geometry on every comparison, and on a full
// scene those misses and the merge buffer cost more than the draws they order.
// The shader order is taken once per distinct shader of the frame. Fixed
// capacity, nothing allocated per frame; more blocks than the capacity fall
// back to sorting the blocks directly.
#pragma once

#include "world/scene/worldrenderblock.h"
#include "world/scene/worldscene.h"

#include <cstdint>

class DShader;

class WorldBlockSorter {
public:
  enum { CAPACITY = WorldScene::MAX_RENDER_BLOCKS };

  void Sort(WorldRenderBlock *blocks, int count);

  // True when a is drawn before b: the order Sort gives.
  static bool DrawsBefore(const WorldRenderBlock &a, const WorldRenderBlock &b);
  // A shader without layers counts as GL_ONE.
  static bool FirstLayerIsOne(const DShader *shader);

private:
  struct Key {
    uint64_t major;    // shader rank, then the position buffer inverted
    uint32_t distance; // ordered bits of the signed distance
    uint32_t index;    // input position: equal keys keep their order
  };
  enum { TABLE = 8192 }; // shader slots: a power of two, over twice CAPACITY

  uint32_t ShaderId(const DShader *shader);
  void RankShaders();

  Key keys_[CAPACITY];
  WorldRenderBlock sorted_[CAPACITY];
  uint32_t blockShader_[CAPACITY];   // each block's shader id
  const DShader *shaders_[CAPACITY]; // this frame's distinct shaders by id
  const DShader *order_[CAPACITY];   // the same in draw order
  const DShader *merge_[CAPACITY];   // the merge sort's other half
  uint32_t rank_[CAPACITY];          // draw rank by id
  bool farFirst_[CAPACITY];          // by id: first layer's source factor is GL_ONE
  int shaderCount_ = 0;
  const DShader *tableShader_[TABLE];
  uint32_t tableId_[TABLE];
  uint32_t tableStamp_[TABLE] = {}; // a slot is used this sort when it holds stamp_
  uint32_t stamp_ = 0;
};
