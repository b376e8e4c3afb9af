// Darkens the whole picture with one black full-screen rectangle whose alpha
// follows a target smoothly: 1 hides the view, 0 shows it. The engine hides
// the node from the walk and paints it itself among its overlays.
#pragma once

#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

class DShader;

class WorldForegroundNode : public WorldGraphicsNode {
public:
  // The proportional follower the alpha moves by (the physics library's PID
  // step, which sits above this library).
  struct Fader {
    void SetGains(float p_, float i_, float d_) { p = p_, i = i_, d = d_; }
    void Update(float target, float dt);
    float p = 0.002f, i = 0, d = 0;
    float error = 0, prevError = 0;
    float output = 0;
    float integral = 0;
  };

  WorldForegroundNode(WorldScene *scene, const char *name);
  ~WorldForegroundNode() override;
  const char *GetTypeName() override { return "fgr"; }
  int Enter(WorldTraversal *t) override;
  // With no renderer, paints through the active renderer's state cache.
  int Paint(WorldRenderer *r) override;
  int Update(float dt) override;

  void FadeTo(float alpha);
  void FadeIn();
  void FadeOut();
  void SetAlpha(float alpha);
  float GetAlpha() const { return fader_.output; }
  float GetTargetAlpha() const { return targetAlpha_; }
  Fader &GetFader() { return fader_; }
  void SetAlphaScale(float s) { alphaScale_ = s; }
  float GetAlphaScale() const { return alphaScale_; }
  DShader *GetShader() const { return shader_; }

private:
  DShader *shader_;
  WorldGeometry geometry_;
  Fader fader_;
  float targetAlpha_ = 0;
  float alphaScale_ = 1.0f;
};
