// What the world scene takes from the manager: the output size (half the
// window's width on a window of two monitors), the buffer swap and the
// scene's lights (the frame paint's).
#pragma once

#include "world/scene/worldscenehost.h"

class RManagerSceneHost : public WorldSceneHost {
public:
  int GetOutputWidth() override { return outputWidth; }
  int GetOutputHeight() override { return outputHeight; }
  void SwapBuffers() override;
  void SetupLights(WorldScene *scene) override;

  int outputWidth = 640, outputHeight = 480;
};
