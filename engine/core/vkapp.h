// What the engine asks of the application and the 3D library directly, and
// the two hooks the application hands the engine.
#pragma once

class RMultiview;

// Application hooks, set by the host before the manager starts: a passive
// host loads no controllers; the multiview object of a multiview machine
// (none in the track editor). Null hooks answer false and none.
extern bool (*vkIsPassive)();
extern RMultiview *(*vkGetMultiview)();

// The restart program, started with the simulator's file name before the
// application exits; an error when it can't be started.
extern const char *VK_RESTART_PROGRAM;
void vkRestart();
void vkSwapBuffers(); // the main window presents its frame
// lod.factor, textures.max_wid, textures.max_hgt and textures.quality of the
// main settings into the 3D library's state; before textures are loaded.
void vkApplyTextureSettings();
