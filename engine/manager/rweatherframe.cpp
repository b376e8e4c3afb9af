/*
 * Passes the frame and the step on to the sun, the environment, the music and the sound listener.
 * The sun, environment and music are optional and skipped when absent, but the manager itself must
 * exist.
 */
#include "engine/manager/rweatherframe.h"

#include "engine/manager/renv.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rmusicmanager.h"
#include "engine/manager/rsun.h"
#include "kzm/math/dvector3.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qsamplesetup.h"

void vkUpdateWeatherAndSound(const DVector3 &listenerOrigin, int cameraMode) {
  RManager *m = RMGR;
  if (m->sun) m->sun->HandleTimeOfDay();
  if (m->GetEnvironment()) m->GetEnvironment()->Update();
  if (m->musicManager) m->musicManager->Update();
  vkUpdateSoundListener(listenerOrigin, cameraMode);
}

void vkStepWeather() {
  RManager *m = RMGR;
  if (m->GetEnvironment()) m->GetEnvironment()->UpdateThunder();
  // One step is a millisecond, given here in seconds.
  if (m->sun) m->sun->StepVisibility(0.001f);
}

void vkUpdateSoundListener(const DVector3 &origin, int cameraMode) {
  psnd::System *system = QSampleGetSystem();
  if (!system) return;
  system->set3DSettings(cameraMode == 0 ? 0.0f : 1.0f, 1.0f, RCTX->rules.audioRolloff);
  // Only the position follows the caller: the listener has no velocity and faces along +z, however
  // the camera is turned.
  psnd::Vector position{origin.x, origin.y, origin.z}, velocity{0, 0, 0}, forward{0, 0, 1},
      up{0, 1, 0};
  system->set3DListenerAttributes(0, &position, &velocity, &forward, &up);
  system->update();
}
