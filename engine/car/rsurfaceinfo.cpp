/*
 * Names surface types and copies road-noise settings into the generator the wheels evaluate.
 */
#include "engine/car/rsurfaceinfo.h"

#include "vendax/core/log.h"

const char *RSurfaceType::SurfaceTypeName(int32_t type) {
  static const char *const NAMES[TYPES] = {"road", "grass", "gravel", "stone", "water",
                                           "kerb", "ice",   "snow",   "mud",   "sand"};
  if (type < 0 || type >= TYPES) {
    qwarn("RSurfaceType:SurfaceTypeName(%d) out of range", type);
    return "unknownsurf";
  }
  return NAMES[type];
}

// Must run again after a settings change, as the generator holds its own values.
void RRoadNoise::Apply() {
  // The cap keeps the loop inside the four-entry arrays: 6 octaves become 4.
  generator.SetOctaves(octaves < MAX_OCTAVES ? octaves : MAX_OCTAVES);
  for (int i = 0; i < generator.GetOctaves(); i++) {
    generator.SetFrequency(i, frequency[i]);
    generator.SetAmplitude(i, amplitude[i]);
    generator.SetThreshold(i, threshold[i]);
  }
}
