// The splash picture drawn centred over the first frames of the scene: fully
// opaque for splash.time ms from the first frame that paints it, then faded
// out over splash.fade_time ms and freed.
#pragma once

bool vkLoadSplash(const char *path); // false for no path or an unreadable picture
void vkPaintSplash();                // once a frame, after the scene
void vkFreeSplash();
int vkGetSplashTime(); // display + fade time of the last successful load
bool vkIsSplashShowing();
// The splash's alpha (0..255) t ms after its first frame: opaque for the
// display time, then down to 0 over the fade time.
int vkSplashAlpha(int t, int displayMs, int fadeMs);
// The alpha given to the splash's last painted frame (0..255; -1 before any).
int vkGetSplashLastAlpha();
// The interface windows over the current picture (the time-of-day editor's
// idle procedure, between its frame and the swap).
void vkPaintWindows();
