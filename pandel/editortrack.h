// The track the editor works on: one track object (an RTrackVRML that is
// also the engine's current track), chosen by name under data/tracks,
// loaded under a progress dialog.
#pragma once

// Chooses and loads a track; an empty name asks for one. False when the
// user cancelled.
bool ChooseTrack(const char *name);
void LoadTrack(); // (re)loads the track named in the track object
void NewTrack();  // an empty track object named by track.lasttrack
void DeleteTrack();
void SelectTrack(const char *name);
bool LoadProgress(int current, int total, const char *text);
