// The scene's fog, sun and environment values: what the renderer hands the
// shaders besides the camera and the blocks.
#pragma once

#include "platform/gl/pgl.h"

#include <cstdint>

class WorldWind;

struct WorldFog {
  int mode = GL_EXP;
  float color[4] = {0, 0, 0, 1};
  float density = 0.001f;
  float start = 10, end = 100;
  int hint = GL_NICEST;
};

struct WorldSun {
  int32_t spare = 0;
  float direction[3] = {0, 0, 0};
  float color[3] = {1, 1, 1};
  float ambient[3] = {0, 0, 0};
};

struct WorldEnvironment {
  WorldEnvironment() = default;
  ~WorldEnvironment();
  WorldEnvironment(const WorldEnvironment &) = delete;
  WorldEnvironment &operator=(const WorldEnvironment &) = delete;

  float measuredLuminance = 0;
  float exposure = 2.0f;
  float exposureFactor = 1.0f; // the track loader writes the real one
  float rayleigh = 0.0025f;
  float mie = 0.001f;
  float extinction = 1.0f;
  float sunIntensity = 20.0f;
  float shadowLightDirection[3] = {0, -1,
                                   0}; // towards the light; the shadow maps look the other way
  float clouds = 0.5f;
  float cloudHeight = 20000;
  float cloudSpeed[2] = {0.1f, 0.1f};
  float sunny = 1.0f;
  float night = 0;
  WorldWind *wind = nullptr; // owned
};
