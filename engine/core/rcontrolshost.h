// What the controls ask of the parts above them: how a blocking wait
// passes, the pictures a long wait shows, the car's forces gathered before a
// wheel's output, what the live view shows, a dashboard's shift lights,
// whether live timing may go out, an outside source of motion and a car's
// difficulty level for the motion cues. The manager installs its own at Init
// (RContext::Install); without it RNoControlsHost answers as the controls
// alone would: a wait that sleeps, nothing painted or gathered, no engine,
// font or log for the live view, no shift lights, no live timing, the focus
// car's own motion and the default level.
#pragma once

#include "vendax/core/qsleep.h"

class QFont;
class RCar;
class RControllerEngine;
struct RDashInfo1;
struct RExternalMotion;
struct RLiveLogState;
struct RMotionLevel;

class RControlsHost {
public:
  virtual ~RControlsHost() = default;
  // A blocking wait of ms: a motion platform's procedure between two
  // rounds, a second of an engage delay. The real time passes; a test's
  // host moves its clock instead.
  virtual void Wait(int ms) = 0;
  // The loading image over the whole window, for a second of an engage delay.
  virtual void PaintLoadingImage() = 0;
  // The loading picture under a long wait's message (RInfoPaint::PaintLoadingScreen).
  virtual void PaintLoadingPicture() = 0;
  // While a motion platform's procedure waits: the safety picture when the
  // platform asks for it, else the loading picture.
  virtual void PaintMotionStatus(bool safetyImage) = 0;
  // The car's forces into the controls' force feedback, before a wheel's
  // output reads their sum.
  virtual void GatherForceFeedback() = 0;
  // The live view's controller engine (for its E2M platform) and font; null: none.
  virtual RControllerEngine *LiveViewEngine() = 0;
  virtual QFont *LiveViewFont() = 0;
  // The run log for the live view's log page; false: no log.
  virtual bool LiveLogState(RLiveLogState *out) = 0;
  // The car's shift-light table (rpm by gear and light) into a dash
  // record; false: none.
  virtual bool ShiftLights(RCar *car, RDashInfo1 *info) = 0;
  // Live timing goes out only while this machine runs the multiplayer
  // server; a chair that requires a spectator also waits for an auto-join
  // client.
  virtual bool LiveTimingServerRuns() = 0;
  virtual bool LiveTimingHasSpectator() = 0;
  // The FCS cues' outside motion (the networked physics client); false
  // while none is active: the focus car's own.
  virtual bool ExternalMotion(RExternalMotion *motion) = 0;
  // A car's difficulty level number as the motion cues take it; false: the
  // default level.
  virtual bool MotionLevel(int level, RMotionLevel *out) = 0;
};

class RNoControlsHost : public RControlsHost {
public:
  void Wait(int ms) override { QSleep(ms); }
  void PaintLoadingImage() override {}
  void PaintLoadingPicture() override {}
  void PaintMotionStatus(bool) override {}
  void GatherForceFeedback() override {}
  RControllerEngine *LiveViewEngine() override { return nullptr; }
  QFont *LiveViewFont() override { return nullptr; }
  bool LiveLogState(RLiveLogState *) override { return false; }
  bool ShiftLights(RCar *, RDashInfo1 *) override { return false; }
  bool LiveTimingServerRuns() override { return false; }
  bool LiveTimingHasSpectator() override { return false; }
  bool ExternalMotion(RExternalMotion *) override { return false; }
  bool MotionLevel(int, RMotionLevel *) override { return false; }
};
