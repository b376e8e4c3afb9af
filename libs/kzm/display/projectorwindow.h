// Where the projector painters draw: the application's main window, which is
// also the output window (this system opens no second output window), and
// what they take from the application object.
#pragma once

class QCanvas;
class QFont;
class QWindow;

QWindow *kzmProjectorWindow();                        // null before the shell exists
void kzmProjectorWindowSize(int *width, int *height); // 0 x 0 without a window
// The window's canvas in 2-D mode (pixel projection, y up), or null when
// there is nothing to draw on.
QCanvas *kzmProjectorCanvas2D();
QFont *kzmProjectorFont(); // the application's font, null without one
// Lighting, fog and depth test off, the colour white: the state every
// full-window overlay of these painters starts from.
void kzmProjectorOverlayState();
