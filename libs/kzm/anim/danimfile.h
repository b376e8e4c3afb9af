// A model's animation file: "<model name without extension>.anim" with the
// skeleton, skin and clips of a skinned model, loaded as the car-model
// loader and the editor need it.
#pragma once

class DAnimation;
class DSkeleton;
class DSkin;

// True when the file gives a skeleton with a root and a skin; the three
// outputs are then new objects for the caller (animation null when the file
// has no clip). Otherwise all three are null.
bool kzmLoadModelAnimation(const char *modelFile, DSkeleton **skeleton, DSkin **skin,
                           DAnimation **animation);
