// The track the editor works on: one track object (an RTrackVRML that is
// also the engine's current track), chosen by name under data/tracks,
// loaded under a progress dialog.
#pragma once

// Chooses and loads a track; an empty name asks for one. False when the
// user cancelled.
bool ChooseTrack(const char *name);
void LoadTrack(); // (re)loads the track named in the track object
// Writes geometry.ini (the old one kept as a backup until the new one is
// whole) and special.ini; only once a track has loaded, so the empty object
// start-up makes never overwrites a track's files.
void SaveTrack();
// A track camera's angles were edited since the last load or save.
void MarkTrackChanged();
bool IsTrackChanged();
void NewTrack(); // an empty track object named by track.lasttrack
void DeleteTrack();
void SelectTrack(const char *name);
bool LoadProgress(int current, int total, const char *text);
