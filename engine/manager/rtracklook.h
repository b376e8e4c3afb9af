// What a loaded track says of the light and the weather, handed to the parts
// that show it: the time-of-day curves of its folder (the shipped ones
// where it has none), the environment's wind and weather, and a new sun for
// the track. The track loader calls it once the track's special data is read.
#pragma once

class RTrack;

void vkApplyTrackLook(RTrack *track);
