// The small dialogs every mode asks with: an index into a list (an empty
// answer adds a new entry where there is room), a text and a number; and an
// error box.
#pragma once

// The chosen index: 0..count-1, count for an empty answer (a new entry), -1
// for Cancel. A value out of range says so and asks again.
int AskIndex(const char *label, int count, int current);
// The same for a table of at most capacity entries: a new one is offered
// only while there is room; a full table says so, and an empty answer on it
// is asked again.
int AskIndex(const char *label, int count, int current, int capacity);
// An existing entry only (0..count-1); -1 for Cancel, or with none to choose
// (said, not asked).
int AskExistingIndex(const char *label, int count, int current);
// Up to 256 bytes (terminator included) into out; true on OK.
bool AskString(const char *title, const char *label, const char *initial, char *out);
// An integer expression; true on OK.
bool AskInt(const char *title, const char *label, int initial, int *out);
bool AskFloat(const char *title, const char *label, float initial, float *out);
void ShowError(const char *text);
void SetErrorCallback(void (*callback)(const char *text));
void DumpProjection(const char *label);
