// A recorder of the car's creation and deletion order: Init and DestroyParts
// name each part as they make or delete it ("wheel", "~wheel"). Null in the
// programs; a test installs one to pin the order down.
#pragma once

extern void (*RCarTrace)(const char *what);
