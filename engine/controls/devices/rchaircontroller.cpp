/*
 * Sends the local car's state over UDP in the form picked by the output type. Load opens the
 * socket and sets the destination; Output then clears the message, lets one builder append its
 * fields and passes the result to Send. The dash link writes its own records straight to the
 * socket and the movement marker calls Send itself, so both leave Output early. The dash records,
 * their counter and the marker's reference are file-wide state, not per controller.
 */
#include "engine/controls/devices/rchaircontroller.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/controls/rdashlink.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/track/race/rtrackpospacket.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Shared by every chair controller, kept over reloads of the controls.
int32_t dashCounter = 0;
// All zeros stands for no reference yet; SendMovement then takes the car's position and sends
// nothing.
float markerRef[3] = {0, 0, 0};

// Built in place: the output runs inside the step.
RDashData dashData;
RDashInfo1 dashInfo;

int ChairTime() { return RCTX->time ? RCTX->time->GetSimTime() : 0; }

RControlsHost &ChairHost() { return RCTX->ControlsHost(); }

void ChairFloats(QNMessage *m, const float *f, int n) {
  for (int i = 0; i < n; i++) m->AddFloat(f[i]);
}

// Copies at most 31 characters. strncpy adds no terminator to a longer name, so the cleared last
// byte is what ends it.
void ChairName(char out[32], const char *name) {
  memset(out, 0, 32);
  strncpy(out, name ? name : "", 31);
}

const float CHAIR_ZERO3[3] = {0, 0, 0};

// Points into the telemetry, or at zeros without one, so the builders can index the result
// unchecked.
const float *ChairAcc(RCar *car) { return car->telemetry ? car->telemetry->acc : CHAIR_ZERO3; }

} // namespace

void RChairController::ResetSharedState() {
  dashCounter = 0;
  markerRef[0] = markerRef[1] = markerRef[2] = 0;
}

RChairController::RChairController(RControllerEngine *engine)
    : RController(engine), message_(new QNMessage), standings_(new RTrackPosPacket) {
  // Room for the usual names now, so the step that fills them seldom has to
  // make any.
  standings_->trackName.Resize(64);
  for (RTrackPosPacket::Car &c : standings_->car) {
    c.carName.Resize(32);
    c.driverName.Resize(64);
  }
}

RChairController::~RChairController() {
  delete socket_;
  delete message_;
  delete standings_;
}

// The base class reads the common settings and the controls first; a disabled controller returns
// before any new socket is made.
bool RChairController::Load(QInfo *info, const char *prefix) {
  if (!RController::Load(info, prefix)) {
    qdbg("RChairController (%s) disabled - skipping", prefix);
    return false;
  }
  std::string p(prefix);
  outputType_ = info->GetInt((p + ".output_type").c_str(), AXES);
  // A type outside 0..6 falls back to the axes form, so the switch in Output has a case for each
  // value that gets through.
  if (outputType_ < 0 || outputType_ > MAX_OUTPUT_TYPE) {
    vkWarning("RChairCtrl: output_type (%d) out of range 0..%d", outputType_, int(MAX_OUTPUT_TYPE));
    outputType_ = AXES;
  }
  delete socket_;
  socket_ = new QNSocket;
  info->GetString((p + ".host").c_str(), host_, "");
  port_ = info->GetInt((p + ".port").c_str(), 0);
  qdbg("Telemetry/chair control connection to %s:%d", host_.GetCString(), port_);
  if (!socket_->Open(port_, QNSocket::UDP, QNSocket::NO_BIND, nullptr)) {
    vkWarning("RChair:Enable(); can't open socket at port %d", port_);
    // Send and SendDashLink test for null, so after a failed open they skip the write instead of
    // using a socket that never opened.
    delete socket_;
    socket_ = nullptr;
    Disable();
    return false;
  }
  destination_.SetPort(port_);
  destination_.GetByName(host_.GetCString());
  qdbg("RChairController (%s) at %s:%d", prefix, host_.GetCString(), port_);
  return true;
}

bool RChairController::OnRace() {
  qmsg("RChairCtrl:OnRace()\n");
  if (outputType_ == LIVE_TIMING && BuildLiveTiming(true)) Send();
  return true;
}

void RChairController::Send() {
  if (socket_) socket_->Write(message_->GetData(), message_->GetLength(), &destination_);
}

// Each form needs a local car with a body, live timing included; the builders read car->body
// without a test of their own.
void RChairController::Output() {
  RCar *car = RCTX->GetLocalCar();
  if (!car || !car->body) return;
  // The builders append, so bytes left from the last period would otherwise lead this datagram.
  message_->Clear();
  switch (outputType_) {
    case AXES:
      BuildAxes(car);
      break;
    case STEERING_TORQUE:
      BuildSteeringTorque(car);
      break;
    case AVL:
      BuildAVL(car);
      break;
    case FD:
      BuildFD(car);
      break;
    case DASH_LINK:
      SendDashLink(car);
      return;
    case MOVEMENT:
      SendMovement(car);
      return;
    case LIVE_TIMING:
      // Standings go out only while the server runs and, if the settings require one, a spectator
      // is there. An incomplete table skips this period too.
      if (!ChairHost().LiveTimingServerRuns()) return;
      if (RequiresSpectator() && !ChairHost().LiveTimingHasSpectator()) return;
      if (!BuildLiveTiming(false)) return;
      break;
  }
  Send();
}

// The time, then two records, each led by its number and a zero as shorts: 1 with three
// accelerations, 2 with the nine rotation values. That makes 4 + 16 + 40 = 60 bytes.
void RChairController::BuildAxes(RCar *car) {
  message_->AddInt(ChairTime());
  message_->AddShort(1);
  message_->AddShort(0);
  ChairFloats(message_, ChairAcc(car), 3);
  message_->AddShort(2);
  message_->AddShort(0);
  ChairFloats(message_, car->body->rotation.m, 9);
}

// The record layout of the axes form with number 3 and a single float: 4 + 4 + 4 = 12 bytes.
void RChairController::BuildSteeringTorque(RCar *car) {
  message_->AddInt(ChairTime());
  message_->AddShort(3);
  message_->AddShort(0);
  message_->AddFloat(car->GetSteeringTorque());
}

// The values are gathered first, so the datagram and the debug print show the same numbers. The
// order of the 23 four-byte fields is the format: 92 bytes, with zeros for parts the car lacks.
void RChairController::BuildAVL(RCar *car) {
  const DVector3 &pos = car->body->position;
  const float *acc = ChairAcc(car);
  float wheelV[4] = {0, 0, 0, 0}, travel[4] = {0, 0, 0, 0};
  // Wheels past the car's count and wheels without a suspension keep their zeros, so the message
  // length does not depend on the car.
  for (int i = 0; i < 4 && i < car->wheelCount; i++) {
    wheelV[i] = car->wheel[i]->GetRotationV();
    // Negative when the spring is shorter than at rest: 0.28 against 0.30 gives -0.02.
    if (car->susp[i]) travel[i] = car->susp[i]->length - car->susp[i]->restLength;
  }
  // Radians per second to turns per minute: 314.16 / 6.2832 * 60 is about 3000.
  const float rpm = car->engine ? car->engine->rotationV / (2 * float(M_PI)) * 60 : 0;
  const int gear = car->gearbox ? car->gearbox->curGear : 0;
  const float steer = car->steer ? car->steer->angle : 0;
  const float torque = car->engine ? car->engine->torque : 0;
  const float distance = car->telemetry ? car->telemetry->longDistance : 0;
  const float throttle = RCTX->controls.value[RCTL_THROTTLE],
              brakes = RCTX->controls.value[RCTL_BRAKES];
  message_->AddInt(ChairTime());
  message_->AddFloat(pos.x);
  message_->AddFloat(pos.y);
  message_->AddFloat(pos.z);
  message_->AddFloat(car->GetSpeed());
  ChairFloats(message_, wheelV, 4);
  message_->AddFloat(rpm);
  message_->AddInt(gear);
  message_->AddFloat(steer);
  // Longitudinal, lateral, vertical: the telemetry keeps them at indices 2, 0 and 1.
  message_->AddFloat(acc[2]);
  message_->AddFloat(acc[0]);
  message_->AddFloat(acc[1]);
  message_->AddFloat(torque);
  message_->AddFloat(distance);
  ChairFloats(message_, travel, 4);
  message_->AddFloat(throttle);
  message_->AddFloat(brakes);
  if (!(flags_ & DEBUG)) return;
  const char *l = "RChairCtrl:Output(AVL)";
  RCTX->ConsolePrint("%s: (t=%d)\n", l, ChairTime());
  RCTX->ConsolePrint("pos=%.1f %.1f %.1f\n", double(pos.x), double(pos.y), double(pos.z));
  RCTX->ConsolePrint("vel=%.1f, wVel=%.1f, %.1f, %.1f, %.1f", double(car->GetSpeed()),
                     double(wheelV[0]), double(wheelV[1]), double(wheelV[2]), double(wheelV[3]));
  RCTX->ConsolePrint("gear=%d, steerAngle=%.1f\n", gear, double(steer));
  RCTX->ConsolePrint("acc=lon %.2f lat %.2f vert %.2f\n", double(acc[2]), double(acc[0]),
                     double(acc[1]));
  RCTX->ConsolePrint("engine RPM=%.1f, torque=%.2fNm\n", double(rpm), double(torque));
  RCTX->ConsolePrint("longDistance=%.2f\n", double(distance));
  RCTX->ConsolePrint("springTravel=%.3f, %.3f, %.3f, %.3f", double(travel[0]), double(travel[1]),
                     double(travel[2]), double(travel[3]));
  RCTX->ConsolePrint("throttle %.2f, brake %.2f\n", double(throttle), double(brakes));
}

// Each vector goes out as x, z, y, with the vertical part last, unlike the AVL form's position.
// Heading and the fields without a source are sent as zeros to hold the 68-byte layout.
void RChairController::BuildFD(RCar *car) {
  const DVector3 &pos = car->body->position;
  const DVector3 vel = car->GetVelocity();
  const float *acc = ChairAcc(car);
  // 16.16 fixed point: 1.5 becomes 98304, and the fraction below 1/65536 is cut off.
  const int32_t fixed[3] = {int32_t(pos.x * 65536), int32_t(pos.z * 65536), int32_t(pos.y * 65536)};
  message_->AddInt(ChairTime());
  ChairFloats(message_, CHAIR_ZERO3, 3);
  message_->AddFloat(0);
  message_->AddFloat(car->GetPitch());
  message_->AddFloat(car->GetRoll());
  message_->AddFloat(acc[0]);
  message_->AddFloat(acc[2]);
  message_->AddFloat(acc[1]);
  message_->AddFloat(vel.x);
  message_->AddFloat(vel.z);
  message_->AddFloat(vel.y);
  for (int32_t v : fixed) message_->AddInt(v);
  message_->AddInt(0);
  if (!(flags_ & DEBUG)) return;
  const char *l = "RChairCtrl:Output(FD)";
  RCTX->ConsolePrint("%s: (t=%d)\n", l, ChairTime());
  RCTX->ConsolePrint("pos=%d %d %d\n", fixed[0], fixed[1], fixed[2]);
  RCTX->ConsolePrint("head=%.3f, pitch=%.3f, roll=%.3f\n", 0.0, double(car->GetPitch()),
                     double(car->GetRoll()));
  RCTX->ConsolePrint("acc=%.2f %.2f %.2f\n", double(acc[0]), double(acc[2]), double(acc[1]));
  RCTX->ConsolePrint("vel=%.2f %.2f %.2f\n", double(vel.x), double(vel.z), double(vel.y));
  RCTX->ConsolePrint("gameNum=%d\n", 0);
}

// Fills the shared record from the car, then lets FillDashFromRace add the race's fields, and
// writes it without going through message_.
void RChairController::SendDashLink(RCar *car) {
  RDashData &d = dashData;
  // The record still holds the last send, perhaps of another controller. Flags are only ever set
  // below, so an indicator would stay lit without this.
  d.Clear();
  const RTelemetry *t = car->telemetry;
  const float *prev = t ? t->prevAcc : CHAIR_ZERO3;
  const float g = RCTX->env.gravity;
  d.gear = car->gearbox ? car->gearbox->curGear : 0;
  d.rpm = car->engine ? car->engine->GetRPM() : 0;
  d.shiftLight = car->engine ? car->engine->GetNormalizedRPMWarning() : 0;
  d.speed = car->GetSpeed();
  // Without an environment there is no gravity to measure in.
  d.gLat = g != 0 ? prev[0] / g : 0;
  d.gLon = g != 0 ? prev[2] / g : 0;
  for (int i = 0; i < 3; i++) d.acc[i] = prev[i];
  d.pos[0] = car->body->position.x;
  d.pos[1] = car->body->position.y;
  d.pos[2] = car->body->position.z;
  d.lapDistance = t ? t->longDistance : 0;
  d.distanceDriven = car->odometer;
  d.lap = RCTX->GetCurrentLap(car); // the race's answer, when one runs
  d.simTime = ChairTime();
  const float *slot = RCTX->controls.value;
  if (slot[RCTL_INDICATOR_LEFT] != 0) d.flags |= RDashData::LEFT_INDICATOR;
  if (slot[RCTL_INDICATOR_RIGHT] != 0) d.flags |= RDashData::RIGHT_INDICATOR;
  if (car->lightsOn) d.flags |= RDashData::LIGHTS;
  if (slot[RCTL_HIGHBEAM] != 0) d.flags |= RDashData::HIGH_BEAM;
  if (car->engine && (car->engine->flags & REngine::SPEED_LIMITER))
    d.flags |= RDashData::SPEED_LIMITER;
  // One signed value from two one-sided slots, positive to the left: left 0 and right 0.25 give
  // -0.25.
  d.steering = slot[RCTL_STEERLEFT] - slot[RCTL_STEERRIGHT];
  // With a physics plugin the pedals come from the control slots, otherwise from the car's own
  // controls; the handbrake comes from the car either way.
  const bool plugin = car->HasPhysicsPlugin();
  d.throttle = plugin ? slot[RCTL_THROTTLE] : car->controls.throttle;
  d.brakes = plugin ? slot[RCTL_BRAKES] : car->controls.brakes;
  d.handbrake = car->controls.handbrake;
  d.racingClass = RCTX->GetTrackRacingClass();
  ChairName(d.carName, car->carName.GetCString());
  // Has to follow the assignments above: with a current race it replaces the lap set there.
  FillDashFromRace(car, &d);
  if (flags_ & DEBUG) d.DbgPrint("RChairCtrl:Output(DLData)");
  if (socket_) socket_->Write(&d, RDashData::SIZE, &destination_);

  // Six calls return here and the seventh resets the count and sends the info record. Two
  // dash-link controllers advance the same count, so the seventh call may come from either.
  if (++dashCounter < DASH_INFO_EVERY) return;
  dashCounter = 0;
  dashInfo.Clear();
  ChairHost().ShiftLights(car, &dashInfo);
  if (flags_ & DEBUG) dashInfo.DbgPrint("RChairCtrl:Output(DLInfo1)");
  if (socket_) socket_->Write(&dashInfo, RDashInfo1::SIZE, &destination_);
}

// Sends the marker once the straight-line distance from the reference exceeds 1 m, then moves the
// reference to the car. At 0.6 m a call, the first call after the reference is silent and the
// second, at 1.2 m, sends. Driving a small circle within 1 m sends nothing.
void RChairController::SendMovement(RCar *car) {
  const DVector3 &p = car->body->position;
  if (markerRef[0] == 0 && markerRef[1] == 0 && markerRef[2] == 0) {
    markerRef[0] = p.x;
    markerRef[1] = p.y;
    markerRef[2] = p.z;
    return;
  }
  const float dx = p.x - markerRef[0], dy = p.y - markerRef[1], dz = p.z - markerRef[2];
  if (sqrtf(dx * dx + dy * dy + dz * dz) <= 1.0f) return;
  markerRef[0] = p.x;
  markerRef[1] = p.y;
  markerRef[2] = p.z;
  // Output has already cleared the message, so the datagram is just these four bytes.
  message_->AddInt(int32_t(MOVEMENT_MARKER));
  Send();
}
