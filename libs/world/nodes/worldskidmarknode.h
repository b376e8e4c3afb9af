// The tyre marks cars leave on the track: 100 strips of mark points drawn as
// darkening, textured triangle strips, kept from run to run in "skids.bin".
//
// The wheels add and move points from the simulation step while the main
// thread paints; every change takes the scene's physics lock, which the
// scene's render holds around the paint.
#pragma once

#include "kzm/math/dvector3.h"
#include "world/nodes/worldskidsfile.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

#include <cstdint>

class DShader;
class DTexture;
class QInfo;

class WorldSkidmarkNode : public WorldGraphicsNode {
public:
  enum { MAX_STRIPS = 100 };
  enum { NO_SAVE = 0x1 }; // options
  using MarkPoint = WorldSkidsFile::Point;

  WorldSkidmarkNode(WorldScene *scene, const char *name);
  ~WorldSkidmarkNode() override;
  const char *GetTypeName() override { return "skidmark"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;
  int Update(float dt) override {
    (void)dt;
    return 0;
  }

  void LoadSettings(QInfo *settings, const char *prefix, const char *shaderFolder);
  int GetFreeStrip();
  int TakeStrip(int n);
  // n < 0 asks for a new strip; returns the strip the point went to.
  int AddMarkPoint(int n, DVector3 p, float intensity, float width);
  void MoveLastMarkPoint(int n, DVector3 &p, float intensity, float width);
  void EndMarkStrip(int n);
  void EndAllStrips();
  void ClearAll();
  bool Load(const char *folder);
  bool Save(const char *folder);

  int GetBufferSize() const { return bufferSize_; }
  uint32_t GetOptions() const { return options_; }
  int GetPointCount(int n) const { return pointCounts_[Clamp(n)]; }
  bool IsOpen(int n) const { return openFlags_[Clamp(n)] != 0; }
  const MarkPoint *GetPoints(int n) const { return points_[Clamp(n)]; }
  const DVector3 &GetLastPosition(int n) const { return lastPositions_[Clamp(n)]; }
  DShader *GetShader() const { return shader_; }
  DTexture *GetTexture() const { return texture_; }

private:
  static int Clamp(int n) { return n > MAX_STRIPS - 1 ? MAX_STRIPS - 1 : n; }
  MarkPoint MakePoint(int n, const DVector3 &p, float intensity, float width) const;
  void FreeArrays();
  void ReleaseTexture();
  void ReleasePrograms();
  void CreateShader();
  void Enqueue(int n);
  int Dequeue();

  DShader *shader_ = nullptr;
  WorldGeometry geometry_;
  int vertexProgram_ = 0, fragmentProgram_ = 0;
  uint32_t options_ = 0;
  int32_t bufferSize_ = 0;
  DVector3 lastPositions_[MAX_STRIPS];
  uint32_t spareWords_[MAX_STRIPS] = {};
  int32_t pointCounts_[MAX_STRIPS] = {};
  MarkPoint *points_[MAX_STRIPS] = {};
  uint8_t openFlags_[MAX_STRIPS] = {};
  // The free-strip order: a ring of strip numbers, front first.
  int freeOrder_[MAX_STRIPS] = {};
  int freeFront_ = 0, freeCount_ = 0;
  DTexture *texture_ = nullptr;
};
