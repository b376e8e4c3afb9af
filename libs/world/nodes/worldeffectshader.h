// The shader of an effect node that paints itself: one layer without depth
// writes, a normal depth test and a modulating texture environment; and its
// render block.
#pragma once

class DShader;

DShader *WorldMakeEffectShader(const char *name, int sortValue);

class WorldGraphicsNode;
struct WorldGeometry;

// Reserves the node's one block of the frame: its shader and an empty
// geometry record of the given primitive mode (the node draws itself).
struct WorldRenderBlock;
WorldRenderBlock *WorldReserveEffectBlock(WorldGraphicsNode *node, DShader *shader,
                                          WorldGeometry *geometry, int mode);

class WorldScene;

// The effect shader's vertex program draws in world space: it gets the
// scene's view-projection (the renderer's node preparation sends none).
void WorldSetEffectViewProjection(DShader *shader, WorldScene *scene);

class DPipe;

// What an effect's paint leaves behind: depth test and writes on, 2-D
// texturing on, no polygon offset.
void WorldRestoreEffectState(DPipe *pipe);

class DVector3;

// One quad through four corners with the image's (1, 0), (0, 0), (0, 1),
// (1, 1) corners on them.
void WorldDrawEffectQuad(const DVector3 corners[4]);
