// The desktop's text clipboard (SDL's, which is the X selection under X11).
#pragma once

#include <string>

// False when there is no display or the desktop refuses the text.
bool PClipboardPut(const char *text);
// The clipboard's text; false (and "") when there is no display or no text.
bool PClipboardGet(std::string *text);
