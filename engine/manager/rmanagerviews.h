// The manager's answers to what the engine's lower parts ask of the scene,
// the loaded track and the replay, each made with its manager;
// RManager::InstallContextHooks installs them in RCTX.
// Each answers "nothing" while its object does not exist.
#pragma once

#include "engine/core/rsceneview.h"
#include "engine/core/rtrackview.h"

#include <memory>

class RManager;
class RReplayRecorder;

std::unique_ptr<RSceneView> vkMakeManagerSceneView(RManager &manager);
std::unique_ptr<RTrackView> vkMakeManagerTrackView(RManager &manager);
std::unique_ptr<RReplayRecorder> vkMakeManagerReplayRecorder(RManager &manager); // rmanagerinit.cpp

// The multiview master's side (rmanagermultiview.cpp): an emission and a
// dent sent to the slaves while this machine is a master with slaves.
void vkSendParticleToSlaves(WorldParticleEmitter *system, const DVector3 &position,
                            const DVector3 *color, const DVector3 *velocity, int count);
void vkSendCarTexDamageToSlaves(RCar *car, float damage, const DVector3 &origin,
                                const DVector3 &direction);
