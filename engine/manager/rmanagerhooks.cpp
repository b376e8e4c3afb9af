// The one place where the manager hands the lower parts what they reach
// upward (RCTX->hooks), and the world scene's host. Each hook answers
// "nothing" while its object does not exist; the part that builds the object
// completes its hook here.
//
//   hook               lower users                    answered by
//   consolePrint       helpers, cars, track, network  the console (RConsole::Printf)
//   consoleAlert       cars, track                    the console (RConsole::Alert)
//   execCommand        track, race, pacenotes         the command interpreter (vkExecCommand)
//   infoText           race, controls' safety         the info text (RInfoPaint::SetText)
//   sendCarState       car step                       the network (RMessage::OutCarState)
//   sendRaceEvent      race status                    the network (RNetwork::Send)
//   serverClockOffset  clock                          the network's measured offset
//   sceneCarCount ...  track, controls, network       the scene's car table
//   trackSurface       wheels                         the track's surface query
//
// Below the engine: the physics' debug drawing paints through the 3D
// library (PSetDebugPainter); the scene's renderer becomes the 3D library's
// active one where the scene is made (CreateWorldScene).
#include "engine/manager/rmanager.h"

#include "engine/core/vkapp.h"
#include "engine/manager/rmanagerscenehost.h"
#include "kzm/gl/drawhelpers.h"
#include "vaska/toolkit/pdebugpainter.h"

namespace {

// Each answers for its object once that exists.
void ExecCommand(const char *) {}
void InfoText(const char *) {}
void SendCarState(RCar *) {}
void SendRaceEvent(const REvent *) {}
int ServerClockOffset() { return 0; }
int SceneCarCount() { return 0; }
RCar *SceneCar(int) { return nullptr; }
RCar *SceneFocusCar() { return nullptr; }
RCar *SceneLocalCar() { return nullptr; }
bool TrackSurface(const DVector3 &, RSurfaceInfo *) { return false; }

} // namespace

void RManager::InstallContextHooks() {
  RContextHooks &h = RCTX->hooks;
  // The console installs consolePrint and consoleAlert here when it exists;
  // until then the helpers skip their console side (RContext::HasConsole).
  h.execCommand = &ExecCommand;
  h.infoText = &InfoText;
  h.sendCarState = &SendCarState;
  h.sendRaceEvent = &SendRaceEvent;
  h.serverClockOffset = &ServerClockOffset;
  h.sceneCarCount = &SceneCarCount;
  h.sceneCar = &SceneCar;
  h.sceneFocusCar = &SceneFocusCar;
  h.sceneLocalCar = &SceneLocalCar;
  h.trackSurface = &TrackSurface;
  PSetDebugPainter(&kzmPaintDebugPrimitives);
}

void RManagerSceneHost::SwapBuffers() { vkSwapBuffers(); }
