// The sun's, the environment's and the sound listener's turns in the frame
// and in the 1 ms step, as the scene takes them (the scene's own update and
// car loop come with it; until then the manager's frame calls these).
#pragma once

class DVector3;

// Once a frame: the track sun's time of day, the environment's weather,
// the music's next song, then the 3-D listener at origin and the sound
// system's update (ending songs call back here).
void vkUpdateWeatherAndSound(const DVector3 &listenerOrigin, int cameraMode);
// Once a step: the thunder and the sun's smoothed visibility.
void vkStepWeather();
// The 3-D listener: Doppler off in the car camera (mode 0), distance factor
// 1, audio.rolloff_factor; nothing without a sound system.
void vkUpdateSoundListener(const DVector3 &origin, int cameraMode);
