// Darkens the output window to black over about 1.5 x ms, ending on an
// opaque black frame.
#pragma once

class QDraw;

// The application's main window (null: nothing happens).
void kzmFadeToBlack(int ms);
void kzmFadeToBlack(int ms, QDraw *output);
