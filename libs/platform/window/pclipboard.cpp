/*
 * Passes text to and from SDL's clipboard once video is up; null text is put as an empty string.
 */
#include "platform/window/pclipboard.h"

#include "platform/window/pwindow.h"

#include <SDL.h>

bool PClipboardPut(const char *text) {
  if (!PVideoInit()) return false;
  return SDL_SetClipboardText(text ? text : "") == 0;
}

bool PClipboardGet(std::string *text) {
  text->clear();
  if (!PVideoInit() || !SDL_HasClipboardText()) return false;
  char *s = SDL_GetClipboardText();
  if (!s) return false;
  *text = s;
  // SDL hands over a copy that the caller must free.
  SDL_free(s);
  return true;
}
