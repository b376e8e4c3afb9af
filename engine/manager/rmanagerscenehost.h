// What the world scene takes from the manager: the output size (half the
// window's width on a window of two monitors) and the buffer swap. The
// scene's lights come with the scene painter.
#pragma once

#include "world/scene/worldscenehost.h"

class RManagerSceneHost : public WorldSceneHost {
public:
  int GetOutputWidth() override { return outputWidth; }
  int GetOutputHeight() override { return outputHeight; }
  void SwapBuffers() override;

  int outputWidth = 640, outputHeight = 480;
};
