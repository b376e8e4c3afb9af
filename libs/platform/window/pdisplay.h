// The display of the first screen: its modes, the full-screen mode and the
// work area.
#pragma once

struct PDisplayMode {
  int width, height, bits, refresh;
};

int PDisplayModeCount();
bool PDisplayModeGet(int index, PDisplayMode *mode);
bool PDisplayGetDesktopMode(PDisplayMode *mode);
// Chooses the mode that full-screen windows made afterwards use. False, and
// nothing changes, when the display doesn't offer exactly that size and
// depth (32 and 24 bits both mean 8 bits a colour).
bool PDisplaySetMode(int width, int height, int bits);
// Back to the desktop mode for later full-screen windows; SDL puts the
// display back itself when a full-screen window goes.
void PDisplayRestoreMode();
// The screen minus panels and task bars.
bool PDisplayGetWorkArea(int *x, int *y, int *width, int *height);

// For the windows: SDL's index of the mode PDisplaySetMode chose, -1 for none.
int PDisplayChosenModeIndex();
