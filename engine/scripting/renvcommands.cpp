/*
 * Sets weather, sky and visibility from the number at the end of a console line. Rain, snow,
 * thunder, sunshine and clouds go through setters of the scripting world, while atmosphere and fog
 * values are written straight into the objects of the current scene. Without a scene those direct
 * writes are skipped, and the command still returns true. Visibility is kept in the context's
 * rules instead.
 */
#include "engine/scripting/renvcommands.h"

#include "engine/core/rcontext.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rscriptingworld.h"
#include "world/scene/worldscene.h"

namespace {

// Where each value starts in the typed line, counted from 0: the length of the command with its
// blanks. "cloudspeed x " gives 13, and the same number serves "cloudspeed y ". A renamed command
// needs a new number.
constexpr int SUNNY = 6, RAIN = 5, SNOW = 5, THUNDER = 8, CLOUDS = 7, CLOUD_HEIGHT = 12,
              CLOUD_SPEED = 13;
constexpr int SUN_INTENSITY = 14, FOG_DENSITY = 12, FOG_RAYLEIGH = 13, FOG_MIE = 8;
constexpr int EXPOSURE = 9, EXPOSURE_FACTOR = 15, EXTINCTION_FACTOR = 17, VISIBILITY = 11;

RScriptingWorld &World() { return vkGetScriptingWorld(); }

// A value of the environment; the line after the setter, with the value
// as typed (the setter may clamp it).
bool SetEnv(void (RScriptingWorld::*set)(float), const char *line, int pos,
            const char *said = nullptr) {
  // Parsed once, so the setter and the message get the same number.
  const float value = vkCommandFloat(line, pos);
  (World().*set)(value);
  // The text is used as the format, so it must hold exactly one floating-point conversion, as
  // "Rain set to %.2f\n" does. Without a text the command is silent.
  if (said) RCTX->ConsolePrint(said, double(value));
  return true;
}

// A value of the world scene's atmosphere (read by the next frame).
bool SetSky(float WorldEnvironment::*field, const char *line, int pos) {
  // Looked up on each call, so the value lands in the scene that is current now; a scene loaded
  // later does not receive it from here.
  WorldEnvironment *sky = RCTX->scene ? RCTX->scene->GetEnvironment() : nullptr;
  if (sky) sky->*field = vkCommandFloat(line, pos);
  return true;
}

} // namespace

bool CmdScene(const char *) {
  // The answer is the same whatever follows the command.
  RCTX->ConsolePrint("No scenes available for the internet\n");
  return true;
}

bool CmdSunny(const char *line) { return SetEnv(&RScriptingWorld::SetSunny, line, SUNNY); }

bool CmdRain(const char *line) {
  return SetEnv(&RScriptingWorld::SetRain, line, RAIN, "Rain set to %.2f\n");
}

bool CmdSnow(const char *line) {
  return SetEnv(&RScriptingWorld::SetSnow, line, SNOW, "Snow set to %.2f\n");
}

bool CmdThunder(const char *line) {
  return SetEnv(&RScriptingWorld::SetThunder, line, THUNDER, "Thunder set to %.2f\n");
}

bool CmdClouds(const char *line) { return SetEnv(&RScriptingWorld::SetClouds, line, CLOUDS); }

bool CmdCloudHeight(const char *line) {
  return SetEnv(&RScriptingWorld::SetCloudHeight, line, CLOUD_HEIGHT);
}

bool CmdCloudSpeedX(const char *line) {
  // The setter also takes an axis, 0 for x and 1 for y, so it does not fit the one-value signature
  // that SetEnv expects.
  World().SetCloudSpeed(0, vkCommandFloat(line, CLOUD_SPEED));
  return true;
}

bool CmdCloudSpeedY(const char *line) {
  World().SetCloudSpeed(1, vkCommandFloat(line, CLOUD_SPEED));
  return true;
}

bool CmdSunIntensity(const char *line) {
  return SetSky(&WorldEnvironment::sunIntensity, line, SUN_INTENSITY);
}

bool CmdFogDensity(const char *line) {
  // Density belongs to the scene's fog object and not to its WorldEnvironment, so SetSky cannot
  // reach it; the other two fog commands can use it.
  if (RCTX->scene) RCTX->scene->GetFog()->density = vkCommandFloat(line, FOG_DENSITY);
  return true;
}

bool CmdFogRayleigh(const char *line) {
  return SetSky(&WorldEnvironment::rayleigh, line, FOG_RAYLEIGH);
}

bool CmdFogMie(const char *line) { return SetSky(&WorldEnvironment::mie, line, FOG_MIE); }

bool CmdExposure(const char *line) { return SetSky(&WorldEnvironment::exposure, line, EXPOSURE); }

bool CmdExposureFactor(const char *line) {
  return SetSky(&WorldEnvironment::exposureFactor, line, EXPOSURE_FACTOR);
}

bool CmdExtinctionFactor(const char *line) {
  return SetSky(&WorldEnvironment::extinction, line, EXTINCTION_FACTOR);
}

bool CmdVisibility(const char *line) {
  // Read as a whole number of metres, which the message prints with %d; the rules store it as a
  // float.
  const int metres = vkCommandInt(line, VISIBILITY);
  RCTX->rules.fxVisibility = float(metres);
  RCTX->ConsolePrint("Visibility set to %d", metres);
  return true;
}
