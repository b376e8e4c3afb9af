// The chair output: the local car's motion and dashboard data as UDP
// datagrams to one host and port, in one of seven forms (output_type):
//
//   0  60 bytes   acceleration and orientation records
//   1  12 bytes   steering torque
//   2  92 bytes   "AVL" seat: position, speeds, wheel speeds, springs
//   3  68 bytes   "FD" seat: attitude, accelerations, 16.16 positions
//   4  dash link  RDashData every period, RDashInfo1 after every 7th
//   5  4 bytes    movement marker when the car has moved more than 1 m
//   6  live timing: the race's standings while the multiplayer server runs
//
// All little-endian. Several chair controllers may run side by side; the
// dash-link counter and the marker's reference position are shared.
#pragma once

#include "engine/controls/devices/rcontroller.h"
#include "ulmo/qnaddress.h"

class QNMessage;
class QNSocket;
class RCar;
struct RDashData;
struct RDashInfo1;
struct RTrackPosPacket;

class RChairController : public RController {
public:
  enum {
    AXES = 0,
    STEERING_TORQUE,
    AVL,
    FD,
    DASH_LINK,
    MOVEMENT,
    LIVE_TIMING,
    MAX_OUTPUT_TYPE = LIVE_TIMING
  };
  enum : uint32_t { MOVEMENT_MARKER = 0xFEEDBEAF };
  enum { DASH_INFO_EVERY = 7 };

  explicit RChairController(RControllerEngine *engine);
  ~RChairController() override;

  bool Load(QInfo *info, const char *prefix) override;
  bool OnRace() override;
  void Output() override;

  int GetOutputType() const { return outputType_; }

  // The shift lights of a dash-link record and whether live timing goes out
  // come from the controls' host (RControlsHost::ShiftLights,
  // LiveTimingServerRuns, LiveTimingHasSpectator).
  // The race's part of a dash-link record: place, last split, pace note,
  // lap, lap times and the track's name (rchairrace.cpp).
  static void FillDashFromRace(RCar *car, RDashData *data);
  // The shared state back to its start (a test's fresh start).
  static void ResetSharedState();

private:
  void BuildAxes(RCar *car);
  void BuildSteeringTorque(RCar *car);
  void BuildAVL(RCar *car);
  void BuildFD(RCar *car);
  void SendDashLink(RCar *car);
  void SendMovement(RCar *car);
  // The live-timing message of the race start, or of the standings (false:
  // a place not filled yet, no message this time); rchairrace.cpp.
  bool BuildLiveTiming(bool raceStart);
  void Send();

  QNSocket *socket_ = nullptr;
  QNAddress destination_;
  qstring host_;
  int32_t port_ = 0;
  QNMessage *message_;
  RTrackPosPacket *standings_; // the live timing's, filled in place in the step
  int32_t outputType_ = AXES;
};
