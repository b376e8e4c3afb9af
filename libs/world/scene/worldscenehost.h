// What the scene takes from the simulation manager that owns it: the light
// set-up before each render, the output window, and the frame clock the
// engine writes before each paint. The engine fills this in; tests fill it
// themselves. Without a host the scene sets no lights, swaps nothing and
// sizes its camera 640 x 480.
#pragma once

#include <cstdint>

class WorldScene;

class WorldSceneHost {
public:
  virtual ~WorldSceneHost() = default;
  // GL light 0, the light-model ambient and the scene's sun record.
  virtual void SetupLights(WorldScene *scene) { (void)scene; }
  virtual int GetOutputWidth() { return 640; }
  virtual int GetOutputHeight() { return 480; }
  virtual void SwapBuffers() {}
};

// Written by the engine before each paint; read by the renderer.
struct WorldFrameClock {
  int32_t timeMilliseconds = 0;
  float frameTime = 0;
  float frameTime2 = 0;
};
WorldFrameClock &WorldGetFrameClock();
