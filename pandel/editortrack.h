// The track the editor works on: one track object (an RTrackVRML the engine
// owns as its current track, the editor borrowing it), chosen by name under
// data/tracks, loaded under a progress dialog.
#pragma once

// Chooses and loads a track; an empty name asks for one. False when the
// user cancelled.
bool ChooseTrack(const char *name);
void LoadTrack(); // (re)loads the track named in the track object
// Writes geometry.ini (the old one kept as a backup until the new one is
// whole) and special.ini; only once a track has loaded, so the empty object
// start-up makes never overwrites a track's files. A file the load read only
// in part is written over only after a Yes, and kept as it was beside it
// ("special_partial.ini"). True once saved.
bool SaveTrack();
// A track camera's angles were edited since the last load or save.
void MarkTrackChanged();
bool IsTrackChanged();
// Edits a save would write that no load or save has seen: the track holds
// what a save would write differently from when it was loaded or last
// saved, or a camera's angles were edited since.
bool HasUnsavedEdits();
// Before what would throw the track's edits away ("quitting"): with edits,
// asks whether to save them, discard them or cancel. True to go on (saved,
// discarded, or nothing to lose); false when cancelled or the save asked
// for did not happen.
bool AskToKeepEdits(const char *before);
void NewTrack(); // an empty track object named by track.lasttrack
void DeleteTrack();
void SelectTrack(const char *name);
bool LoadProgress(int current, int total, const char *text);
