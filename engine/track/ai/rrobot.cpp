#include "engine/track/ai/rrobot.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/track/race/rrace.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/race/rracehost.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "kzm/math/dplane3.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

constexpr float ROBOT_GRAVITY = 9.81f;
// The front tyres' slip angle at their most grip (rad): beyond the turn the
// grip allows, this much more still steers; more only scrubs.
constexpr float ROBOT_PEAK_SLIP = 0.1f;
// How near the road's edge the middle of a car aims (m).
constexpr float ROBOT_EDGE = 1;
// How far over (share of the road's width) a finished car moves from one
// line to the next on its way to the side of the road.
constexpr float ROBOT_MOVE_OVER = 0.15f;
// How fast a car facing the wrong way turns round (m/s).
constexpr float ROBOT_TURN_SPEED = 5;

RTrack *RobotTrack() { return RRace::World().Track(); }

float RobotClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

DVector3 AILinePoint(const RAILine &l, float u) { return l.cp0 + (l.cp1 - l.cp0) * u; }

float RobotRaceDistance(const RCar *c) { return c->telemetry ? c->telemetry->longDistance : 0; }

DVector3 WayPointPosition(const RTrafficWayPoint *wp) {
  return DVector3(wp->pos[0], wp->pos[1], wp->pos[2]);
}

bool RobotOnGround(const RCar *c) {
  for (int i = 0; i < c->wheelCount; i++)
    if (c->wheel[i]->IsInContact()) return true;
  return false;
}

} // namespace

void RRobot::LoadPIDs(QInfo *info) {
  accelerate_.Load(info, "ai.pid_accelerate");
  steeringPID_.Load(info, "ai.pid_steering");
}

RRobot::RRobot(RCar *car_) : RRobotBase(car_) {
  QInfo *info = RCTX->info;
  if (info) {
    lookaheadFactor_ = info->GetFloat("ai.lookahead_factor", 0);
    lookaheadOffset_ = info->GetFloat("ai.lookahead_offset", 5);
    steeringFrequency_ = info->GetFloat("ai.steering_frequency", 5);
    throttleFrequency_ = info->GetFloat("ai.throttle_frequency", 5);
    targetUCorrect_ = info->GetFloat("ai.target_u_correct", 1);
    targetSMD_.Load(info, "ai.target_smd");
    LoadPIDs(info);
    lineAdjustDistance_ = info->GetFloat("ai.line_adjust_distance", 20);
    if (lineAdjustDistance_ == 0) lineAdjustDistance_ = -5000;
    driveAlongside_ = info->GetBool("ai.drive_alongside", false);
    ignoreCars_ = info->GetBool("ai.ignore_cars", false);
    paceCarDisappear_ = info->GetInt("race.pace_car.disappear", 1);
  }
  if (RobotTrack()) InitAILines();
  working_.Copy(lines_);
}

RRobotBase *RRobot::Make(RCar *car) { return new RRobot(car); }

const char *RRobot::GetStateName(int32_t s) {
  static const char *const NAMES[] = {"start", "driving", "airborne", "recover", "stop"};
  static char buf[32];
  if (s >= 0 && s <= STOP) return NAMES[s];
  snprintf(buf, sizeof buf, "state%d", s);
  return buf;
}

const char *RRobot::GetSubStateName(int32_t s) {
  static char buf[32];
  if (s == CLEAR) return "clear";
  if (s == OBSTACLE) return "obstacle";
  snprintf(buf, sizeof buf, "substate%d", s);
  return buf;
}

const char *RRobot::TrackDir() const {
  RTrack *t = RobotTrack();
  return t ? t->GetTrackDir() : "";
}

void RRobot::InitAILines() {
  RTrack *t = RobotTrack();
  if (!t) return;
  lines_.CreateFromSplineRep(*t->GetSplineRep());
  lines_.Load(car, t->GetTrackDir());
  // A new table: nothing may point into the old one.
  targetLine_ = nextLine_ = currentLine_ = nullptr;
  if (working_.GetCount() != lines_.GetCount()) working_.Copy(lines_);
}

void RRobot::Reset() {
  targetLine_ = nullptr;
  targetPoint_ = DVector3(0, 0, 0);
  speedTarget_ = 0;
  state_ = START;
  subState_ = CLEAR;
  accelerate_.Reset();
  steeringPID_.Reset();
  sideForce_ = sideTorque_ = DVector3(0, 0, 0);
}

void RRobot::SetLearning(bool on) {
  if (on) {
    learning = true;
    learnSector_ = 0;
    sectorsModified_ = 0;
  } else {
    state_ = START;
    learning = false;
  }
}

bool RRobot::StoreLastLap() {
  if (!(lines_.recorded & 0xFF)) return false;
  return lines_.Save(car, TrackDir());
}

bool RRobot::SaveLines() { return lines_.Save(car, TrackDir()); }

void RRobot::Update() {
  if (lines_.GetCount() == 0) return;
  // Only the driving state pushes towards the line; a car in the air or
  // stopped must not keep the last push.
  if (state_ != DRIVING) sideForce_ = sideTorque_ = DVector3(0, 0, 0);
  switch (state_) {
    case START:
      if (RCTX->race.state != RRACE_RUNNING) {
        const float t = float(RSimNow()) * 0.001f;
        float b = std::sin(2 * t);
        b = std::sin(t * (0.1f * b + 5));
        const float d = std::max(0.0f, (b + 0.5f) * 0.3333f);
        startThrottle_ = 0.5f * d;
        steeringTarget_ = 0;
        speedTarget_ = 0;
        if (car->gearbox) car->gearbox->SetGear(0);
        Control();
      } else {
        state_ = DRIVING;
        if (car->gearbox) car->gearbox->SetGear(2);
      }
      break;
    case DRIVING:
      CheckGround();
      Drive();
      Steer();
      SideForce();
      Control();
      break;
    case RECOVER:
      CheckRecovery();
      Drive();
      Steer();
      Control();
      break;
    case STOP:
      steeringTarget_ = 0;
      speedTarget_ = 0;
      Control();
      break;
    default:
      break;
  }
}

void RRobot::CheckGround() {
  if (!RobotOnGround(car)) {
    state_ = RECOVER;
    recoverStart_ = RSimNow();
  }
  ScanCars();
}

void RRobot::CheckRecovery() {
  if (car->IsTraffic()) return;
  if (state_ != RECOVER) qwarn("RRobot:CheckRecovery(); not in state RECOVER");
  if (RobotOnGround(car)) {
    state_ = DRIVING;
    recoverStart_ = 0;
    return;
  }
  if (RSimNow() - recoverStart_ <= 5000 || !car->body) return;
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *c = RCTX->GetCar(i);
    if (!c || c == car || !c->body) continue;
    if (c->body->position.DistanceTo(car->body->position) < 50) return;
  }
  RRace::World().ResetCar(car, -1.0f, true);
  state_ = DRIVING;
}

float RRobot::FrontU(const RCar *c) const {
  float sum = 0;
  int n = 0;
  for (int i = 0; i < c->wheelCount && n < 2; i++) {
    if (!c->wheel[i]->IsFront()) continue;
    sum += c->wheel[i]->surfaceInfo.u;
    n++;
  }
  return n ? sum / float(n) : 0.5f;
}

// The race is over for the car: the race marked it finished, or the finish
// flag is out and it has driven the race's laps.
bool RRobot::HasFinished() const {
  if (car->IsFinished()) return true;
  if (RCTX->race.state != RRACE_FINISH_FLAG) return false;
  RRace *race = RRace::GetCurrent();
  return race && race->GetLaps() > 0 && race->GetCurrentLap(car) >= race->GetLaps();
}

// Where on the road a car heading for the pits drives: near the edge on the
// pits' side.
float RRobot::PitSideU() const {
  RTrack *track = RobotTrack();
  return track && track->pitSide ? 0.87f : 0.13f;
}

float RRobot::Deceleration(const RCar *c) {
  return c->gripAccLong > 0.00001f ? c->gripAccLong : 0.8f * ROBOT_GRAVITY;
}

static_assert(RRobot::MAX_CARS <= 64, "the cars to weigh are a 64-bit mask");

// The cars ScanCars weighs (bit i for car i), in the order of their index
// as every car was: only a car from 8 m behind to where the car reaches in
// the 5 s it looks ahead can be beside it or in its way. The reach is the
// buffer of the two cars (1.5 x their half-diagonals, the other's at most
// the field's widest) plus what it closes in 5 s (at most its own speed:
// no car's speed is below 0), with room for rounding.
uint64_t RRobot::CarsToWeigh(int n, float ownSpeed, float rOwn) const {
  const uint64_t all = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
  const float ahead = std::max(8.0f, 1.5f * rOwn + 5 * ownSpeed) * 1.001f + 1;
  uint64_t cars = 0;
  if (!std::isfinite(ahead) || !RCTX->GetCarsWithin(car, -8, ahead, 1.5f * 1.001f, &cars))
    return all;
  return cars & all;
}

void RRobot::ScanCars() {
  sidePositive_ = sideNegative_ = ahead_ = nullptr;
  if (ignoreCars_ || RCTX->race.sessionType == 1 || !car->body) return;
  const int n = std::min(RCTX->GetCarCount(), int(MAX_CARS));
  const float ownSpeed = car->GetSpeed();
  const float ownU = FrontU(car);
  // Only a car in the way can be run into: one in another lane, however
  // soon it is reached, must not hide the one in front. A finished car
  // also keeps an eye on the side of the road it makes for.
  const float sideU = HasFinished() ? PitSideU() : -1;
  bool inWay[MAX_CARS] = {};
  const float rOwn = 0.5f * std::sqrt(car->boundSize[0] * car->boundSize[0] +
                                      car->boundSize[2] * car->boundSize[2]);
  const uint64_t cars = CarsToWeigh(n, ownSpeed, rOwn);
  for (uint64_t left = cars; left; left &= left - 1) {
    const int i = std::countr_zero(left);
    Observation &o = obs_[i];
    RCar *c = RCTX->GetCar(i);
    o = Observation{};
    o.car = c;
    if (!c || c == car || !c->body) continue;
    if (c->IsHidden()) {
      o.distance = 999999;
      o.longitudinalGap = 99999;
      o.u = 0.5f;
      o.timeToReach = 100;
      continue;
    }
    float gap = 0;
    RCTX->GetTrackDistance(car, c, &gap);
    o.longitudinalGap = gap;
    // Half the field is behind: never beside nor reached.
    if (!(gap > -8)) continue;
    o.closingSpeed = ownSpeed - c->GetSpeed();
    const float rOther =
        0.5f * std::sqrt(c->boundSize[0] * c->boundSize[0] + c->boundSize[2] * c->boundSize[2]);
    const float b = 1.5f * (rOwn + rOther);
    if (o.closingSpeed < 0.00001f || gap < b) {
      o.timeToReach = 100;
    } else {
      o.timeToReach = (gap - b) / o.closingSpeed;
      if (o.timeToReach < 0) o.timeToReach = 0;
      if (o.timeToReach > 5) o.timeToReach = 100;
    }
    // Nearer than the buffer it is reached already: a car ahead just beyond
    // touching distance is not lost from sight.
    if (gap > 0 && gap < b) o.timeToReach = 0;
    // Most of the field is behind or out of reach: such a car is neither
    // beside nor ahead, so where it is across the road does not matter.
    const bool close = gap > -8 && gap < 8;
    if (!close && !(o.timeToReach < 100)) continue;
    o.distance = c->body->position.DistanceTo(car->body->position);
    o.u = FrontU(c);
    const int k = lines_.GetCount() ? c->GetTrackNode() % lines_.GetCount() : 0;
    const float w = lines_.GetCount() ? lines_.GetLine(k)->width : 0;
    o.lateralGap = (ownU - o.u) * w;
    const float way = 1.5f * c->trackWidth;
    inWay[i] = std::fabs(o.lateralGap) < way || (sideU >= 0 && std::fabs((sideU - o.u) * w) < way);
    if (close) {
      o.close = 1;
      if (std::fabs(o.lateralGap) < 3 * c->trackWidth) {
        o.alongside = 1;
        if (o.lateralGap > 0) {
          if (!sidePositive_ || o.lateralGap < sidePositive_->lateralGap) sidePositive_ = &o;
        } else if (!sideNegative_ || o.lateralGap > sideNegative_->lateralGap) {
          sideNegative_ = &o;
        }
      }
    }
  }
  for (uint64_t left = cars; left; left &= left - 1) {
    const int i = std::countr_zero(left);
    if (obs_[i].car && obs_[i].car != car && inWay[i] && obs_[i].timeToReach < 100 &&
        (!ahead_ || obs_[i].timeToReach < ahead_->timeToReach))
      ahead_ = &obs_[i];
  }
  if (ahead_ == sidePositive_) sidePositive_ = nullptr;
  if (ahead_ == sideNegative_) sideNegative_ = nullptr;
}

void RRobot::Drive() {
  if (car->IsTraffic()) {
    DriveTraffic();
    return;
  }
  const int count = lines_.GetCount();
  if (count == 0 || RCTX->GetTrackLineCount() == 0) return;
  lineIndex_ = car->GetTrackNode() % count;
  for (int i = 0; i < car->wheelCount; i++) {
    RWheel *w = car->wheel[i];
    if (!w->IsInContact()) continue;
    currentLine_ = lines_.GetLine(lineIndex_);
    progress_ = w->surfaceInfo.v;
    carU_ = w->surfaceInfo.u;
    if (roadWidth_ > 0.00001f && w->suspension) carU_ += w->suspension->position.x / roadWidth_;
    break;
  }
  RAILine *target = lines_.GetLine((lineIndex_ + 2) % count);
  const float raceDistance = RobotRaceDistance(car);
  const bool finished = HasFinished();
  const float pitU = PitSideU();
  if (target != targetLine_) {
    if (targetLine_) {
      prevU_ = lineTargetU_;
      prevSpeed_ = lineTargetSpeed_;
      targetLine_->u_driven = lineTargetU_;
    } else {
      prevU_ = carU_;
      prevSpeed_ = car->GetSpeed();
    }
    targetLine_ = target;
    lineTargetU_ = target->u_racingline + uOffset;
    lineTargetSpeed_ = target->velocity;
    const bool onGrid = raceDistance < lineAdjustDistance_;
    if (onGrid) {
      if (raceDistance < -1000)
        qwarn("Car %s telemetry distance less than -1km; is there a grid position that starts "
              "AFTER start/finish (=first spline)?",
              car->GetShortName());
      else
        lineTargetU_ = prevU_;
    }
    if (car->TestFlags(RCAR_IN_PIT)) lineTargetSpeed_ = 0;
    // A car that has finished leaves the racing line for the side a car
    // heading for the pits takes, so the cars still racing pass it.
    // It moves over a little every line: across the whole road at once,
    // at racing speed, it overshoots the side and leaves the road.
    if (car->IsPitStopRequested())
      lineTargetU_ = pitU;
    else if (finished)
      lineTargetU_ = prevU_ + RobotClamp(pitU - prevU_, -ROBOT_MOVE_OVER, ROBOT_MOVE_OVER);
    if (car->IsPaceCar()) {
      if (car->IsPaceCarLeading()) {
        // The pace car's laps are the race's to set; without them it leads on.
      } else {
        lineTargetU_ = 0.85f;
        const float off = std::fabs(carU_ - 0.85f);
        lineTargetSpeed_ *= off >= 0.1f ? off : 0;
        prevSpeed_ = car->GetSpeed();
      }
    }
    targetPoint_ = AILinePoint(*target, lineTargetU_);
    lineVector_ = target->cp1 - target->cp0;
    roadWidth_ = lineVector_.Length();
    nextLine_ = lines_.GetLine((lineIndex_ + 3) % count);
    float nextU = onGrid ? lineTargetU_ : nextLine_->u_racingline + uOffset;
    if (car->IsPitStopRequested())
      nextU = pitU;
    else if (finished)
      nextU = lineTargetU_ + RobotClamp(pitU - lineTargetU_, -ROBOT_MOVE_OVER, ROBOT_MOVE_OVER);
    nextLinePoint_ = AILinePoint(*nextLine_, nextU);
    lineChangeTarget_ = targetPoint_;
  }
  baseU_ = prevU_ + (lineTargetU_ - prevU_) * progress_;
  const int raceState = RCTX->race.state;
  // A finished car does not brake to a stop where it crossed the line, in
  // front of the cars crossing it after it: its throttle is cut (the car
  // does that), and it rolls out at the side, braking only for a car ahead.
  if (raceState == RRACE_RUNNING || raceState == RRACE_FINISH_FLAG || finished)
    speedTarget_ = (prevSpeed_ + (lineTargetSpeed_ - prevSpeed_) * progress_) * speedFactor;
  targetU_ = baseU_;
  if (Avoid()) {
    subState_ = OBSTACLE;
  } else if (subState_ == OBSTACLE) {
    lineTargetSpeed_ = targetLine_->velocity;
    subState_ = CLEAR;
  }
  TargetPoints();
}

bool RRobot::Avoid() {
  targetU_ = baseU_;
  const float ownU = FrontU(car);
  // A car done racing passes no one: it makes for its side of the road,
  // moving over only where no car is beside it or ahead of it.
  const bool finished = HasFinished();
  const float lineU = finished ? baseU_ : targetLine_->u_racingline;
  if (!ahead_) {
    if (sidePositive_ && sideNegative_)
      targetU_ = ownU;
    else if (sidePositive_)
      targetU_ = std::max(ownU, lineU);
    else if (sideNegative_)
      targetU_ = std::min(ownU, lineU);
    else
      return false;
    return true;
  }
  const Observation &o = *ahead_;
  RCar *c = o.car;
  const float d = std::max(0.5f, o.closingSpeed / Deceleration(car) * 1.5f);
  if (!(2 * d > o.timeToReach || o.close)) return false;
  float g = 1.5f * c->trackWidth;
  // Its speed is taken only when it is in the way. A finished car that
  // sees it on the side it makes for holds its place on the road instead
  // of moving over in front of it.
  const bool inTheWay = std::fabs(o.lateralGap) < g;
  const RAILine &l = *lines_.GetLine(c->GetTrackNode() % lines_.GetCount());
  const float w = l.width;
  if (finished && std::fabs((baseU_ - o.u) * w) < g) targetU_ = ownU;
  if (subState_ != OBSTACLE) {
    aheadTimeToReach_ = o.timeToReach;
    if (2 * d < 1.5f && inTheWay) {
      speedTarget_ = c->GetSpeed();
      return true;
    }
  }
  if (o.timeToReach < d && inTheWay) speedTarget_ = 0.95f * c->GetSpeed();
  if (finished) return true;
  const bool high = (!o.close && o.u <= 0.5f) || (o.close && o.u < ownU);
  if (!high) g = -g;
  if (w <= 3) return true; // no room beside it
  const float t = RobotClamp(1.5f * g + w * o.u, 1.5f, w - 1.5f);
  targetU_ = (high ? std::max(t, w * l.u_racingline) : std::min(t, w * l.u_racingline)) / w;
  return true;
}

void RRobot::TargetPoints() {
  if (!currentLine_ || !targetLine_ || !nextLine_) return;
  if (std::fabs(uOffsetSmoothed_) < 0.01f) {
    targetPoint_ = lineChangeTarget_ + (nextLinePoint_ - lineChangeTarget_) * progress_;
  } else {
    const DVector3 a = AILinePoint(*targetLine_, usedU_);
    roadWidth_ = (targetLine_->cp1 - targetLine_->cp0).Length();
    targetPoint_ = a + (AILinePoint(*nextLine_, usedU_) - a) * progress_;
  }
  const RAILine &after = *lines_.GetLine((lineIndex_ + 1) % lines_.GetCount());
  const DVector3 s = AILinePoint(*currentLine_, currentLine_->u_driven);
  sideForcePoint_ = s + (AILinePoint(after, after.u_driven) - s) * progress_;
}

void RRobot::UpdateLateral() {
  if (baseU_ != targetU_)
    uOffsetSmoothed_ += ((targetU_ - baseU_) - uOffsetSmoothed_) * 0.001f * targetUCorrect_;
  else
    uOffsetSmoothed_ -= uOffsetSmoothed_ * 0.001f * targetUCorrect_;
  usedU_ = baseU_ + uOffsetSmoothed_;
  // The offset eases in from where the line was: when the line itself
  // moves over (off the grid, over the finish) the sum can reach past the
  // road, and a car aiming at the grass leaves it.
  if (roadWidth_ > 2 * ROBOT_EDGE) {
    const float edge = ROBOT_EDGE / roadWidth_;
    usedU_ = RobotClamp(usedU_, edge, 1 - edge);
  }
}

void RRobot::Steer() {
  clutch = 0;
  if (driveAlongside_ && RCTX->GetCarCount() > 0) {
    RCar *first = RCTX->GetCar(0);
    float gap = 0;
    if (first && first != car) {
      RCTX->GetTrackDistance(car, first, &gap);
      lineTargetSpeed_ = first->GetSpeed() * (gap > 0 ? 1.2f : 0.8f);
    }
  }
  if (!car->body) return;
  const DVector3 pos = car->body->position;
  DVector3 up, forward;
  car->ConvertBodyToWorldDir(DVector3(0, 1, 0), up);
  car->ConvertBodyToWorldDir(DVector3(0, 0, 1), forward);
  projectedTarget_ = targetPoint_ - up * (targetPoint_ - pos).Dot(up);
  DVector3 dir = projectedTarget_ - pos;
  const float len = dir.Length();
  if (len > 0.00001f) dir = dir * (1.0f / len);
  DVector3 cross;
  cross.Cross(forward, dir);
  // Past a right angle the sine of the heading error falls again: a target
  // behind the car takes the full turn towards it, not a weaker one.
  const float s = forward.Dot(dir) < 0 ? 1 : cross.Length();
  float lock = car->wheelCount > 0 ? car->wheel[0]->GetLock() : 0.7f;
  if (lock <= 0.00001f) lock = 0.7f;
  float target = s * (float(M_PI) / 2) / lock;
  if (cross.Dot(up) < 0) target = -target;
  // The front wheels turn no further from where the front is going than the
  // tyres can use at this speed: more makes the tail swing out, and a car
  // weaving round a car beside it spins. Steering into a slide stays free.
  float least = -1, most = 1;
  const DVector3 front = car->body->CalcVelForBodyPos(DVector3(0, 0, car->frontAxleDistance));
  if (front.z > 1) {
    const float grip = car->gripAccLat > 0.00001f ? car->gripAccLat : 0.8f * ROBOT_GRAVITY;
    const float going = std::atan2(front.x, front.z);
    const float turn = std::atan(car->wheelBase * grip / (front.z * front.z)) + ROBOT_PEAK_SLIP;
    least = std::max(-1.0f, (going - turn) / lock);
    most = std::min(1.0f, (going + turn) / lock);
  }
  steeringTarget_ = least < most ? RobotClamp(target, least, most) : RobotClamp(target, -1, 1);
  // A car facing back along the road turns round slowly, not in a skid.
  if (!car->IsTraffic() && currentLine_ && targetLine_) {
    const DVector3 along = AILinePoint(*targetLine_, 0.5f) - AILinePoint(*currentLine_, 0.5f);
    if (forward.Dot(along) < 0) speedTarget_ = std::min(speedTarget_, ROBOT_TURN_SPEED);
  }
  const float f = RobotClamp(car->GetSlipBalance(), -1, 1);
  speedTarget_ *= 1 - std::min(0.5f * std::fabs(f), 0.9f);
}

void RRobot::Control() {
  const float dt = float(RCTX->time ? RCTX->time->GetAIUpdateInterval() : 10) * 0.001f;
  targetSMD_.SetTarget(&targetPoint_.x, nullptr);
  targetSMD_.Update(dt);
  steeringPID_.Update(steeringTarget_ - steering, dt);
  steering = RobotClamp(steering + dt * steeringPID_.GetOutput(), -1, 1);
  float t;
  if (state_ != START) {
    accelerate_.Update(car->GetSpeed() - speedTarget_, dt);
    t = accelerate_.GetOutput();
  } else {
    t = startThrottle_;
  }
  throttleBrake = RobotClamp(t, -1, 1);
}

void RRobot::SetControls() {
  RCarControls c;
  c.Clear();
  const float lock = car->steer ? car->steer->lock : 0;
  c.steer = lock * steering * 57.29578f * 0.5f;
  if (throttleBrake >= 0) {
    c.throttle = throttleBrake;
  } else {
    c.brakes = -throttleBrake;
  }
  c.clutch = clutch;
  car->SetControls(c);
}

void RRobot::SideForce() {
  // Cleared first: a car that turned traffic, or whose factors went to 0,
  // keeps no push from before.
  sideForce_ = sideTorque_ = DVector3(0, 0, 0);
  if (car->IsTraffic() || (springLatFactor == 0 && springDirFactor == 0) || !car->body) return;
  DVector3 axis;
  car->ConvertBodyToWorldDir(DVector3(1, 0, 0), axis);
  const DVector3 offset = sideForcePoint_ - car->body->position;
  sideForce_ = axis * (axis.Dot(offset) * car->body->mass * springDirFactor);
  sideForce_.y = 0;
}

void RRobot::DriveTraffic() {
  auto *route = static_cast<RRoute *>(car->route);
  if (!route || !car->body) return;
  const RTrafficGrid *grid = route->GetGrid();
  const DVector3 at = car->body->position;
  if (autoReroute && !route->HasRoute()) route->SetRoute(-1);
  const int32_t to = route->GetToWayPoint();
  if (!grid || !route->HasRoute() || to < 0 || to >= grid->GetWayPointCount()) {
    speedTarget_ = lineTargetSpeed_ = 0;
    targetPoint_ = at;
    return;
  }
  const float halfLength = 0.5f * car->body->boxSize[2];
  const RTrafficWayPoint *t = grid->GetWayPoint(to);
  const DVector3 tPos = WayPointPosition(t);
  const bool stop = (t->flags & RTrafficWayPoint::STOP) != 0;
  route->progress = 1.0f;
  targetPoint_ = tPos;
  const float c = at.DistanceTo(tPos);
  float speed = t->velocity;
  if (stop && c < 20) {
    speed = t->velocity * c / 20;
    if (speed < 0.1f * t->velocity) speed = 0;
  }
  const int32_t from = route->GetFromWayPoint();
  if (from >= 0 && from < grid->GetWayPointCount()) {
    const RTrafficWayPoint *f = grid->GetWayPoint(from);
    const DVector3 fPos = WayPointPosition(f);
    const float d = at.DistanceTo(fPos);
    // On the leg: aim a little ahead of where the car is, further the faster it goes.
    route->progress = c + d > 0 ? d / (c + d) : 1.0f;
    const float l =
        c + d > 0
            ? RobotClamp((0.1f * car->GetSpeed() + halfLength) / (c + d) + route->progress, 0, 1)
            : 1.0f;
    targetPoint_ = fPos + (tPos - fPos) * l;
    speed = (1 - l) * f->velocity + l * speed;
    if (fPos.SquaredDistanceTo(tPos) < d * d) {
      if (stop)
        speed = 0;
      else
        route->Advance();
    }
  }
  if (!stop) {
    const bool last = route->GetPosition() >= int32_t(route->GetWayPoints().size()) - 1;
    if (last && !autoReroute) {
      if (c < halfLength) speed *= c * 0.25f;
      if (c < 0.5f) {
        route->Reset();
        route->flags |= RRoute::ARRIVED;
      }
    } else if (last) {
      if (c < halfLength) route->SetRoute(-1);
    } else if (c < halfLength) {
      route->Advance();
    }
  }
  // The cars ahead may slow it further: they scale the line's speed.
  lineTargetSpeed_ = speedScale * speed;
  FollowTraffic();
  speedTarget_ = lineTargetSpeed_;
}

void RRobot::FollowTraffic() {
  const int n = RCTX->GetCarCount();
  for (int i = 0; i < n; i++) {
    RCar *other = RCTX->GetCar(i);
    if (!other || other == car || !other->body) continue;
    DVector3 p;
    car->ConvertWorldToBodyPos(other->body->position, p);
    const float width = 0.5f * (car->body->boxSize[0] + other->body->boxSize[0]);
    if (std::fabs(p.x) >= width || p.z <= 0 || p.z >= 28) continue;
    float gap = p.z - 0.5f * (car->body->boxSize[2] + other->body->boxSize[2]);
    gap -= other->GetSpeed() > 1 ? 8 : 1;
    if (gap < 0) gap = 0;
    if (gap / 20 < 1) {
      lineTargetSpeed_ *= gap / 20;
      speedTarget_ = lineTargetSpeed_;
    }
  }
}

void RRobot::ApplyForces() {
  if (!car->body) return;
  car->body->AddWorldForce(sideForce_);
  car->body->AddBodyTorque(sideTorque_);
}

void RRobot::Learn() {
  RAILines &table = car->IsAI() ? lines_ : working_;
  const int count = table.GetCount();
  if (count == 0 || !car->body) return;
  if (!learning) qwarn("RRobot:Learn() called without learning on");
  if (learnSector_ >= count) learnSector_ = 0;
  const DVector3 pos = car->body->position;
  RAILine &l = *table.GetLine(learnSector_);
  const float w2 = l.width * l.width;
  const auto within = [&](const DVector3 &p) {
    return (p - l.cp0).LengthSquared() < w2 && (p - l.cp1).LengthSquared() < w2;
  };
  bool crossed = false;
  if (within(pos) && within(prevPosition_)) {
    DPlane3 plane;
    plane.MakeFromPoints(l.cp0, l.cp1, l.cp0 + DVector3(0, 1, 0));
    crossed = (plane.Distance(pos) < 0) != (plane.Distance(prevPosition_) < 0);
  }
  if (crossed) {
    const float speed = car->GetSpeed();
    const float u = w2 > 0 ? std::sqrt((pos - l.cp0).LengthSquared() / w2) : 0.5f;
    if (!car->IsAI()) {
      l.u_racingline = u;
      l.velocity = speed;
      learnSector_++;
      if (learnSector_ >= count) {
        RCTX->ConsolePrint("AI: lap completed; Ctrl-F7 to save.\n");
        lines_.Copy(working_);
        lines_.recorded = (lines_.recorded & ~0xFF) | 1;
        currentLine_ = targetLine_ = nextLine_ = nullptr;
      } else {
        RCTX->ConsolePrint("AI line %d recorded, %d%%\n", learnSector_ - 1,
                           100 * learnSector_ / count);
      }
    } else {
      RCTX->ConsolePrint("AI training sector %d, vel %.2f\n", learnSector_, l.velocity);
      RWheel *w0 = car->wheelCount > 0 ? car->wheel[0] : nullptr;
      const float grip = w0 ? 0.9f * 0.5f * (w0->tire.GetMuX() + w0->tire.GetMuY()) : 1;
      float used = 0;
      for (int i = 0; i < car->wheelCount; i++)
        used = std::max(used, car->wheel[i]->GetUsedFriction());
      const float x = grip > 0 ? (grip - used) / grip : 0;
      const float dv = 3 * x;
      const char *verdict = dv < 0.1f ? "slow down" : (dv > 0.1f ? "go faster" : "just fine");
      RCTX->ConsolePrint("%s (grip %.4f => dv %.2f)\n", verdict, x, dv);
      if (dv < 0) {
        l.velocity += dv;
        sectorsModified_++;
      } else {
        const float cap = speed + 10;
        l.velocity += dv;
        if (l.velocity > cap)
          l.velocity = cap;
        else
          sectorsModified_++;
      }
      learnSector_++;
      if (learnSector_ >= count) {
        RCTX->ConsolePrint("AI next training lap; %d sectors modified\n", sectorsModified_);
        learnSector_ = 1;
        sectorsModified_ = 0;
      }
    }
  }
  prevPosition_ = pos;
}
