/*
 * Forwards swap-interval calls to SDL, turning its zero-on-success result into true, and answers
 * the rest with constants.
 */
#include "platform/window/pswapcontrol.h"

#include <SDL.h>

bool PGLSetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

int PGLGetSwapInterval() { return SDL_GL_GetCurrentContext() ? SDL_GL_GetSwapInterval() : 0; }

bool PGLHasFrameLock() { return false; }

bool PGLHasSwapGroups() { return false; }
