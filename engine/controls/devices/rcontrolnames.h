// The names of the 41 control slots (the keys of a controls file) and of the
// few keys a control can be bound to by name.
#pragma once

const char *vkGetControlName(int slot); // "T_???" outside 0..40
int vkFindControl(const char *name);    // the slot of a name, -1 for none

// Key codes a control reads: 'A'..'Z' for letters, 32 space, 37..40 arrows.
enum { VK_KEY_SPACE = 32, VK_KEY_LEFT = 37, VK_KEY_UP = 38, VK_KEY_RIGHT = 39, VK_KEY_DOWN = 40 };
const char *vkGetKeyName(int key); // "space", "left", "a".."z"; "" for others
