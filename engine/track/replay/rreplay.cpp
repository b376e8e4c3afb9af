// The replay's ring buffer, its command writers, playback and files.
//
//   set-up        Init, SetSize, Free, Reset, Disable
//   recording     BeginFrame, EndFrame, AddChunk and the command writers
//   walking       NextFrame, FindFrame, sizes and times
//   playback      PlayFrame, ApplyFrame
//   files         Save, Load (checks every frame first), LoadHeader
#include "engine/track/replay/rreplay.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/replacefile.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/nodes/worldskidmarknode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The car's particle system that the wheels' tyre smoke comes from.
const int SMOKE_EMITTER = 2;

// Values are put together byte by byte, low byte first, so they may stand at odd addresses in a
// frame and read the same whatever the machine's byte order.
uint16_t ReadU16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t ReadI32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}
float ReadF32(const uint8_t *p) {
  const uint32_t u = uint32_t(ReadI32(p));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
void PutU16(uint8_t *p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutI32(uint8_t *p, int32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
void PutF32(uint8_t *p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutI32(p, int32_t(u));
}
DVector3 ReadVec(const uint8_t *p) { return DVector3(ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)); }
void PutVec(uint8_t *p, const DVector3 &v) {
  PutF32(p, v.x);
  PutF32(p + 4, v.y);
  PutF32(p + 8, v.z);
}

uint8_t ToByte(float v) {
  v = std::clamp(v, 0.0f, 1.0f);
  return uint8_t(v * 255);
}

void Lower(char *s) {
  for (; *s; s++) *s = char(std::tolower(static_cast<unsigned char>(*s)));
}

int SceneCarCount() { return RCTX->GetCarCount(); }
RCar *SceneCar(int i) { return RCTX->GetCar(i); }

// The two tyre-sound amounts the wheels give: their skid amounts summed.
void TyreSounds(const RCar *car, uint8_t &a, uint8_t &b) {
  // The sums run over the wheels and saturate in ToByte: four wheels at 0.3 make 1.2 and store
  // 255. ApplyFrame shares the byte out again, so each of the four gets 0.25.
  float first = 0, second = 0;
  for (int i = 0; i < car->wheelCount; i++) {
    first += std::fabs(car->wheel[i]->skidLat);
    second += std::fabs(car->wheel[i]->skidLong);
  }
  a = ToByte(first);
  b = ToByte(second);
}

// A file's frames read before they are taken: each command's payload within
// its frame, every id known, every car index one of the file's. The file
// numbers its cars from 0; each index is turned into the scene index its car
// got, so the frames play on the file's cars whatever the scene held before.
struct FrameChecker {
  int carCount;
  const int *wheels;     // per file car; -1: the car did not load
  const int *sceneIndex; // per file car; -1: the car did not load
  int version;
  const char *reason = nullptr;

  // Gives the size of the payload that follows an id. These sizes must agree with the writers and
  // with the steps ApplyFrame takes, because a command carries no length of its own.
  bool Payload(int id, int car, int &n) {
    switch (id) {
      case RReplay::CMD_CAR:
        n = 2;
        return true;
      case RReplay::CMD_POSITION:
        n = 12;
        return true;
      case RReplay::CMD_CAR_STATE:
        // A car state's size depends on the wheel count, so it needs a car chosen earlier in the
        // same frame, and that car must have loaded.
        if (car < 0 || wheels[car] < 0) return Fail("car state without a loaded car");
        n = version == 101 ? RReplay::OldCarStateSize(wheels[car])
                           : RReplay::CarStateSize(wheels[car]);
        return true;
      case RReplay::CMD_SMOKE:
        n = 28;
        return true;
      case RReplay::CMD_SKID_TAKE:
      case RReplay::CMD_SKID_END:
        n = 2;
        return true;
      case RReplay::CMD_SKID_POINT:
        n = 18;
        return true;
      case RReplay::CMD_CAR_NAME:
        n = 68;
        return true;
      case RReplay::CMD_CONTROLS:
        n = 8;
        return true;
      default:
        return Fail("unknown command id");
    }
  }
  bool Fail(const char *why) {
    reason = why;
    return false;
  }
  // Walks the commands the way ApplyFrame will and rewrites the car indices in place. car starts
  // at -1 for each frame, so a choice made in one frame doesn't carry into the next.
  bool Frame(uint8_t *f, int len) {
    int car = -1;
    for (int at = RReplay::FRAME_HEADER; at < len;) {
      if (len - at < 2) return Fail("command cut off by its frame's end");
      const int id = ReadU16(f + at);
      at += 2;
      int n = 0;
      if (!Payload(id, car, n)) return false;
      if (len - at < n) return Fail("command cut off by its frame's end");
      if (id == RReplay::CMD_CAR) {
        car = int16_t(ReadU16(f + at));
        if (car < 0 || car >= carCount) return Fail("car index outside the file's cars");
        // With two cars already in the scene, file car 0 becomes 2. A car that did not load
        // becomes -1, which survives the 16 bits through the int16_t cast in ApplyFrame and
        // chooses no car there.
        PutU16(f + at, uint16_t(int16_t(sceneIndex[car])));
      }
      at += n;
    }
    return true;
  }
};

bool QuietRead(FILE *fp, void *to, size_t n) { return std::fread(to, 1, n, fp) == n; }

} // namespace

// ---------------------------------------------------------------- set-up

bool RReplay::Init() {
  // Init may be called again: the earlier buffer goes first. True doesn't promise a buffer, since
  // a replay switched off in the settings also returns true.
  Free();
  QInfo *info = RCTX->info;
  if (info && !info->GetInt("replay.enable", 1)) {
    flags &= ~FLAG_ENABLED;
    return true;
  }
  flags |= FLAG_ENABLED;
  size = info ? info->GetInt("replay.size", DEFAULT_SIZE) : size;
  if (size < MIN_SIZE) {
    vkWarning("Minimum replay buffer size is %d, corrected from specified %d bytes", MIN_SIZE,
              size);
    size = MIN_SIZE;
  }
  buffer = static_cast<uint8_t *>(std::calloc(size_t(size), 1));
  if (!buffer) return false;
  Reset();
  return true;
}

void RReplay::SetSize(int bytes) {
  if (!IsEnabled()) return;
  if (buffer) {
    vkWarning("RReplay::SetSize() called AFTER creation");
    Free();
  }
  size = bytes;
}

void RReplay::Free() {
  std::free(buffer);
  buffer = nullptr;
  // These point into the buffer just freed, and a null buffer or frame is what the walking methods
  // test for.
  firstFrame = frameStart = writePos = nullptr;
  wrapEnd = nullptr;
  framePlayed = frameAfter = nullptr;
}

void RReplay::Reset() {
  // firstFrame equal to frameStart is how the class marks a replay without finished frames, and
  // the zero length written next is the end mark at which a walk stops.
  firstFrame = frameStart = writePos = buffer;
  if (buffer) PutU16(buffer, 0);
  wrapEnd = nullptr;
  selectedCar = 0;
  framePlayed = frameAfter = nullptr;
  lastFrameTime = lastPlayTime = version = spare = 0;
  // The open frame's header went with the rest.
  flags &= ~FLAG_FRAME_OPEN;
}

void RReplay::Disable() {
  Reset();
  flags &= ~FLAG_ENABLED;
}

void RReplay::SetTrackName(const char *name) {
  std::snprintf(trackName_, sizeof trackName_, "%s", name ? name : "");
}

// ---------------------------------------------------------------- recording

void RReplay::BeginFrame(int time) {
  if (!IsEnabled()) return;
  if (time == -1) time = RSimNow();
  if (flags & FLAG_FRAME_OPEN) EndFrame();
  // Set before AddChunk is called, because AddChunk opens a frame itself when none is open; the
  // other way round the two would call each other without end.
  flags |= FLAG_FRAME_OPEN;
  uint8_t head[FRAME_HEADER];
  PutU16(head, 0);
  PutI32(head + 2, time);
  AddChunk(head, FRAME_HEADER);
}

// Closes the open frame by writing its length into its first two bytes and moving frameStart past
// it. A frame with nothing after its header is taken back instead, so empty instants leave no
// trace.
void RReplay::EndFrame() {
  if (!IsEnabled() || !buffer || !(flags & FLAG_FRAME_OPEN)) return;
  const long length = writePos - frameStart;
  if (length > FRAME_HEADER) {
    PutU16(frameStart, int(length));
    frameStart = writePos;
  } else {
    writePos = frameStart;
  }
  PutU16(frameStart, 0);
  flags &= ~FLAG_FRAME_OPEN;
}

// The frame after one while the oldest frames give way; null when none is
// left before the frame being written.
uint8_t *RReplay::MoveOn(uint8_t *frame) const {
  const int len = ReadU16(frame);
  if (len == 0) return nullptr;
  uint8_t *next = frame + len;
  // wrapEnd marks where the frames stopped when the ring last turned, so the frame after that
  // point stands at the start of the buffer.
  if (wrapEnd && next >= wrapEnd) next = buffer;
  if (next == frameStart) return nullptr;
  return next;
}

// Appends to the open frame and makes room by giving up the oldest frames. A frame stays in one
// piece: when the bytes would run past the end, the open frame moves to the start of the buffer
// and goes on there. Take a capacity of 1000, an open frame at 960 holding 30 bytes, and 20 more
// to add: frames starting below 30 + 20 + 2 = 52 go, wrapEnd becomes 960, the 30 bytes move to 0
// and the new ones land at 30 to 49. Pointers to frames held across a call may be stale.
void RReplay::AddChunk(const void *bytes, int n) {
  if (!IsEnabled() || n <= 0) return;
  if (!buffer) {
    vkError("RReplay:AddChunk() called before Create()");
    return;
  }
  if (!(flags & FLAG_FRAME_OPEN)) BeginFrame(-1);
  // k counts the open frame so far, header included. A chunk that would take it over a limit below
  // is left out without a message, and the frame keeps what it already holds.
  const long k = writePos - frameStart;
  // A frame's length is a uint16 and a frame must fit the buffer whole.
  if (k + n > MAX_FRAME || k + n > Capacity()) return;
  if (writePos + n > buffer + Capacity()) {
    // Frames left beyond the open one belong to the previous lap of the ring.
    if (wrapEnd && firstFrame > frameStart) firstFrame = buffer;
    // Frames that start where the moved frame will lie get overwritten, so firstFrame has to leave
    // them before the copy, while MoveOn can still read their lengths.
    while (firstFrame && firstFrame != frameStart && firstFrame - buffer < k + n + 2)
      firstFrame = MoveOn(firstFrame);
    wrapEnd = frameStart;
    // memmove, because a long frame near the start can overlap its new place.
    std::memmove(buffer, frameStart, size_t(k));
    frameStart = buffer;
    writePos = buffer + k;
    if (!firstFrame || firstFrame == wrapEnd) firstFrame = buffer;
  }
  // The data and the terminator after it stay clear of the oldest frame.
  if (wrapEnd && firstFrame > writePos) {
    // After a turn the old frames lie ahead of the writer. For writePos 200 and 20 new bytes, a
    // firstFrame above 200 and below 222 gives way.
    while (firstFrame && firstFrame > writePos && firstFrame < writePos + n + 2)
      firstFrame = MoveOn(firstFrame);
    if (!firstFrame) firstFrame = buffer;
  }
  std::memcpy(writePos, bytes, size_t(n));
  writePos += n;
}

void RReplay::AddShort(int v) {
  uint8_t b[2];
  PutU16(b, v);
  AddChunk(b, 2);
}

void RReplay::AddInt(int v) {
  uint8_t b[4];
  PutI32(b, v);
  AddChunk(b, 4);
}

void RReplay::AddFloat(float v) {
  uint8_t b[4];
  PutF32(b, v);
  AddChunk(b, 4);
}

void RReplay::AddVector(const DVector3 &v) {
  uint8_t b[12];
  PutVec(b, v);
  AddChunk(b, 12);
}

void RReplay::AddQuaternion(const DQuaternion &q) {
  uint8_t b[16];
  PutF32(b, q.w);
  PutF32(b + 4, q.x);
  PutF32(b + 8, q.y);
  PutF32(b + 12, q.z);
  AddChunk(b, 16);
}

// Sets the car that the following commands of the frame apply to. AddSmoke chooses its car this
// way too, so whatever comes after smoke belongs to that car until the next choice.
void RReplay::SelectCar(int index) {
  uint8_t b[4];
  PutU16(b, CMD_CAR);
  PutU16(b + 2, index);
  AddChunk(b, 4);
}

void RReplay::AddPosition(const DVector3 &p) {
  AddShort(CMD_POSITION);
  AddVector(p);
}

void RReplay::AddCarState(const RCar *car) {
  if (!IsEnabled() || !car || !car->body) return;
  // One chunk, so that the state never straddles a wrap.
  uint8_t b[2 + 52 + 12 * RCar::MAX_WHEELS];
  // Layout after the id, w being the wheel count: position, orientation and steering fill 32
  // bytes, three runs of w floats follow, then engine speed, velocity, two sound bytes and the
  // gear. With four wheels the runs begin at 32, 48 and 64, engine speed is at 80, velocity at 84,
  // the sounds at 96 and 97 and the gear at 98, which makes 100 bytes. ApplyFrame reads the same
  // offsets, so both change together.
  const int w = car->wheelCount;
  const RBody *body = car->body;
  PutU16(b, CMD_CAR_STATE);
  uint8_t *p = b + 2;
  PutVec(p, body->position);
  PutF32(p + 12, body->orientation.w);
  PutF32(p + 16, body->orientation.x);
  PutF32(p + 20, body->orientation.y);
  PutF32(p + 24, body->orientation.z);
  PutF32(p + 28, car->steer ? car->steer->angle : 0);
  for (int i = 0; i < w; i++) {
    PutF32(p + 32 + 4 * i, car->wheel[i]->centre.y);
    PutF32(p + 32 + 4 * w + 4 * i, car->wheel[i]->rotation);
    PutF32(p + 32 + 8 * w + 4 * i, car->wheel[i]->rotV);
  }
  PutF32(p + 32 + 12 * w, car->engine ? car->engine->GetRPM() : 0);
  PutVec(p + 36 + 12 * w, body->velocity);
  TyreSounds(car, p[48 + 12 * w], p[49 + 12 * w]);
  PutU16(p + 50 + 12 * w, car->gearbox ? car->gearbox->curGear : 0);
  AddChunk(b, 2 + CarStateSize(w));
}

void RReplay::AddSmoke(int carIndex, const DVector3 &pos, const DVector3 &vec, int value) {
  SelectCar(carIndex);
  uint8_t b[30];
  PutU16(b, CMD_SMOKE);
  PutVec(b + 2, pos);
  PutVec(b + 14, vec);
  PutI32(b + 26, value);
  AddChunk(b, 30);
}

void RReplay::AddSkidTake(int strip) {
  uint8_t b[4];
  PutU16(b, CMD_SKID_TAKE);
  PutU16(b + 2, strip);
  AddChunk(b, 4);
}

void RReplay::AddSkidPoint(int strip, const DVector3 &pos, float intensity) {
  uint8_t b[20];
  PutU16(b, CMD_SKID_POINT);
  PutU16(b + 2, strip);
  PutVec(b + 4, pos);
  PutF32(b + 16, intensity);
  AddChunk(b, 20);
}

void RReplay::AddSkidEnd(int strip) {
  uint8_t b[4];
  PutU16(b, CMD_SKID_END);
  PutU16(b + 2, strip);
  AddChunk(b, 4);
}

void RReplay::AddCarName(const char *name, int sceneIndex) {
  RStepLock lock; // the network's thread, while a step may record
  uint8_t b[2 + NAME_SIZE + 4] = {};
  PutU16(b, CMD_CAR_NAME);
  // b starts zeroed and at most NAME_SIZE - 1 characters go in, so a name cut short still ends in
  // a zero.
  std::strncpy(reinterpret_cast<char *>(b + 2), name ? name : "", NAME_SIZE - 1);
  PutI32(b + 2 + NAME_SIZE, sceneIndex);
  AddChunk(b, int(sizeof b));
}

void RReplay::AddControls(const RCar *car) {
  if (!car) return;
  const RCarControls &c = car->controls;
  // Bytes 4 and 5 stay zero, which puts the flags at payload offset 4, where ApplyFrame looks for
  // them.
  uint8_t b[10] = {};
  PutU16(b, CMD_CONTROLS);
  b[2] = ToByte(c.throttle);
  b[3] = ToByte(c.brakes);
  int f = 0;
  if (c.horn != 0) f |= CONTROL_HORN;
  if (c.indicatorLeft != 0) f |= CONTROL_INDICATOR_LEFT;
  if (c.indicatorRight != 0) f |= CONTROL_INDICATOR_RIGHT;
  if (c.hazardLights != 0) f |= CONTROL_HAZARD;
  PutI32(b + 6, f);
  AddChunk(b, 10);
}

void RReplay::RecordCar(const RCar *car) {
  if (!IsEnabled() || !car) return;
  // The choice comes first: playback and the file check both need the car before they can size its
  // state.
  SelectCar(car->index);
  AddCarState(car);
  AddControls(car);
}

void RReplay::NextInstant(int nextTime) {
  EndFrame();
  BeginFrame(nextTime);
}

// Rewrites the time inside the open frame's header, two bytes after its start; without an open
// frame, one is begun at that time.
void RReplay::SetFrameTime(int time) {
  if (!IsEnabled()) return;
  if (!(flags & FLAG_FRAME_OPEN) || !frameStart) {
    BeginFrame(time);
    return;
  }
  PutI32(frameStart + 2, time);
}

// ---------------------------------------------------------------- walking

int RReplay::GetReplaySize() const {
  if (!IsEnabled() || !buffer) return 0;
  // In a turned ring the older part up to wrapEnd and the newer part from the start are added.
  // Offsets of 600 for firstFrame, 960 for wrapEnd and 200 for writePos give 360 + 200 = 560, the
  // open frame's bytes included.
  if (wrapEnd && firstFrame > writePos) return int((wrapEnd - firstFrame) + (writePos - buffer));
  return int(writePos - firstFrame);
}

int RReplay::GetFrameTime(const uint8_t *frame) const {
  if (!IsEnabled() || !frame) return 0;
  return ReadI32(frame + 2);
}

int RReplay::GetFirstFrameTime() const {
  if (!IsEnabled() || !buffer || firstFrame == frameStart) return 0;
  return GetFrameTime(firstFrame);
}

int RReplay::GetLastFrameTime() const {
  if (!IsEnabled() || !buffer || firstFrame == frameStart) return 0;
  const uint8_t *f = firstFrame;
  int t = GetFrameTime(f);
  for (const uint8_t *n = NextFrame(f); n && GetFrameTime(n) != 0; n = NextFrame(n))
    t = GetFrameTime(n);
  return t;
}

const uint8_t *RReplay::NextFrame(const uint8_t *frame) const {
  if (!frame || !buffer) return nullptr;
  const int len = ReadU16(frame);
  if (len == 0) return nullptr;
  const uint8_t *next = frame + len;
  if (wrapEnd && next >= wrapEnd) next = buffer;
  if (next == frameStart || next >= buffer + Capacity()) return nullptr;
  return next;
}

const uint8_t *RReplay::FindFrame(int time) const {
  if (!buffer || firstFrame == frameStart) return nullptr;
  const uint8_t *found = nullptr;
  // Gives the last frame not later than time, as long as times rise along the ring: with frames at
  // 1000, 1100 and 1200, time 1150 finds 1100 and 999 finds none.
  for (const uint8_t *f = firstFrame; f && GetFrameTime(f) <= time; f = NextFrame(f)) found = f;
  return found;
}

bool RReplay::GetFrameLength(const uint8_t *frame) const {
  if (frame < firstFrame) {
    qlogmsg("RReplay:GetFrameLength(); frame<firstFrame %p<%p\n", static_cast<const void *>(frame),
            static_cast<const void *>(firstFrame));
    return false;
  }
  if (frame > frameStart) {
    qlogmsg("RReplay:GetFrameLength(); frame>currentFrame, %p>%p\n",
            static_cast<const void *>(frame), static_cast<const void *>(frameStart));
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- playback

bool RReplay::PlayFrame(int time) {
  if (!buffer || writePos == firstFrame || firstFrame == frameStart) return false;
  RStepLock lock;
  const uint8_t *played = FindFrame(time);
  if (!played) {
    qlogmsg("No frame to play\n");
    return false;
  }
  const uint8_t *after = NextFrame(played);
  framePlayed = played;
  frameAfter = after;
  if (!after) {
    // The last frame: nothing to blend towards, but it plays.
    ApplyFrame(played, false, 0, 0);
    lastFrameTime = GetFrameTime(played);
    lastPlayTime = time;
    CalcContactPoints();
    return true;
  }
  // Times from a file may lie anywhere in the int range.
  const double t0 = GetFrameTime(played), t1 = GetFrameTime(after), since = double(time) - t0;
  // Frames at 1000 and 1100 played at 1025 give f 0.25, and since / 1000 is 0.025 for the wheels'
  // turning. Two frames with the same time give 0 instead of a division by zero.
  const float f = t1 != t0 ? float(since / (t1 - t0)) : 0.0f;
  // The earlier frame is set outright, then the later one is blended over the state it left; the
  // reverse order would blend from whatever pose the cars had before.
  ApplyFrame(played, false, 0, 0);
  // Stored after ApplyFrame, which compares against the old value to tell whether this frame is
  // new. Set any earlier, no smoke, skid marks or controls would play.
  lastFrameTime = GetFrameTime(played);
  lastPlayTime = time;
  ApplyFrame(after, true, f, float(since / 1000.0));
  CalcContactPoints();
  return true;
}

void RReplay::CalcContactPoints() const {
  const int n = SceneCarCount();
  for (int i = 0; i < n; i++) {
    RCar *car = SceneCar(i);
    if (!car) continue;
    for (int w = 0; w < car->wheelCount; w++) car->wheel[w]->CalcContactPoint();
  }
}

void RReplay::ApplyFrame(const uint8_t *frame, bool blend, float f, float d) {
  const int len = ReadU16(frame);
  // Smoke, skid marks and controls are events: they play when a frame newly becomes the played
  // one, not at each call that falls between the same two frames, and not from the frame blended
  // towards.
  const bool once = !blend && GetFrameTime(frame) != lastFrameTime;
  const int carCount = SceneCarCount();
  RCar *car = nullptr;
  // Every read stays inside the frame: a command cut off ends the frame.
  for (int at = FRAME_HEADER; at + 2 <= len;) {
    const int id = ReadU16(frame + at);
    at += 2;
    const uint8_t *p = frame + at;
    const int left = len - at;
    switch (id) {
      case CMD_CAR: {
        if (left < 2) return;
        const int index = int16_t(ReadU16(p));
        car = index >= 0 && index < carCount ? SceneCar(index) : nullptr;
        selectedCar = index;
        at += 2;
        break;
      }
      case CMD_POSITION: {
        if (left < 12) return;
        at += 12;
        if (!car || !car->body) break;
        DVector3 pos = ReadVec(p);
        if (blend) pos = car->body->position + (pos - car->body->position) * f;
        car->SetPosition(pos);
        break;
      }
      case CMD_CAR_STATE: {
        const int w = car ? car->wheelCount : 0;
        const int n = version == 101 ? OldCarStateSize(w) : CarStateSize(w);
        // Without a car the wheel count, and so the size to skip, is unknown, which is why the
        // rest of the frame is given up.
        if (!car || !car->body || left < n) return;
        at += n;
        // States of version 101 are stepped over by their own size and change nothing.
        if (version == 101) break;
        RBody *body = car->body;
        const DVector3 pos = ReadVec(p);
        const DQuaternion q(ReadF32(p + 12), ReadF32(p + 16), ReadF32(p + 20), ReadF32(p + 24));
        const float steer = ReadF32(p + 28);
        const float rpm = ReadF32(p + 32 + 12 * w);
        const DVector3 vel = ReadVec(p + 36 + 12 * w);
        const float sound[2] = {p[48 + 12 * w] / 255.0f / float(std::max(w, 1)),
                                p[49 + 12 * w] / 255.0f / float(std::max(w, 1))};
        if (!blend) {
          car->SetPosition(pos);
          car->SetRotation(q);
          if (car->steer) car->steer->angle = steer;
          for (int i = 0; i < w; i++) {
            car->wheel[i]->centre.y = ReadF32(p + 32 + 4 * i);
            car->wheel[i]->rotation = ReadF32(p + 32 + 4 * w + 4 * i);
            car->wheel[i]->skidLat = sound[0];
            car->wheel[i]->skidLong = sound[1];
          }
          car->SetVelocity(vel);
          if (car->engine) car->engine->SetRPM(rpm);
          if (car->gearbox) car->gearbox->SetGear(ReadU16(p + 50 + 12 * w));
        } else {
          car->SetPosition(body->position + (pos - body->position) * f);
          DQuaternion r;
          body->orientation.Slerp(q, f, r);
          car->SetRotation(r);
          if (car->steer) car->steer->angle += f * (steer - car->steer->angle);
          for (int i = 0; i < w; i++) {
            RWheel *wh = car->wheel[i];
            wh->centre.y += f * (ReadF32(p + 32 + 4 * i) - wh->centre.y);
            const float old = wh->rotation;
            // The angle isn't blended: it advances from the earlier frame's value by the later
            // frame's wheel speed times d. rotV is then worked out from the turn made, and left
            // alone when d is too small to divide by.
            wh->rotation += d * ReadF32(p + 32 + 8 * w + 4 * i);
            if (d > 0.00001f)
              wh->rotV = std::fabs(wh->rotation - old) > 0.00001f ? (wh->rotation - old) / d : 0;
            wh->skidLat += f * (sound[0] - wh->skidLat);
            wh->skidLong += f * (sound[1] - wh->skidLong);
          }
          const DVector3 v = body->velocity + (vel - body->velocity) * f;
          car->SetVelocity(v);
          if (car->engine)
            car->engine->SetRPM(car->engine->GetRPM() + f * (rpm - car->engine->GetRPM()));
          if (car->gearbox && w > 0) {
            // Speed times ratio over radius: 30 m/s, ratio 3 and radius 0.3 m give 300. Wheel 1
            // serves where there is one, else wheel 0; the gear itself stays as the earlier frame
            // set it.
            const RWheel *drive = car->wheel[w > 1 ? 1 : 0];
            if (drive->radius > 0)
              car->gearbox->rotationV = v.Length() * car->gearbox->GetRatio() / drive->radius;
          }
        }
        car->ApplySteering();
        break;
      }
      case CMD_SMOKE: {
        if (left < 28) return;
        at += 28;
        if (!once) break;
        RCar *by = car ? car : RCTX->GetFocusCar();
        const DVector3 velocity(1, 1, 1);
        if (by && by->particles[SMOKE_EMITTER])
          by->particles[SMOKE_EMITTER]->Spawn(ReadVec(p), nullptr, &velocity, -1);
        break;
      }
      case CMD_SKID_TAKE:
      case CMD_SKID_END: {
        if (left < 2) return;
        at += 2;
        WorldSkidmarkNode *marks = RCTX->skidmarks;
        if (!once || !marks) break;
        if (id == CMD_SKID_TAKE)
          marks->TakeStrip(ReadU16(p));
        else
          marks->EndMarkStrip(ReadU16(p));
        break;
      }
      case CMD_SKID_POINT: {
        if (left < 18) return;
        at += 18;
        WorldSkidmarkNode *marks = RCTX->skidmarks;
        if (!once || !marks) break;
        // The width isn't recorded, so the chosen car's first wheel gives it, or 0.2 stands in
        // without one.
        const float width = car && car->wheelCount > 0 ? car->wheel[0]->width : 0.2f;
        marks->AddMarkPoint(ReadU16(p), ReadVec(p + 2), ReadF32(p + 14), width);
        break;
      }
      case CMD_CAR_NAME:
        if (left < 68) return;
        at += 68;
        break;
      case CMD_CONTROLS: {
        if (left < 8) return;
        at += 8;
        if (!once || !car) break;
        RCarControls &c = car->controls;
        // Cleared first, so that inputs the record doesn't carry don't linger from before.
        c.Clear();
        c.throttle = p[0] / 255.0f;
        c.brakes = p[1] / 255.0f;
        const int fl = ReadI32(p + 4);
        c.horn = (fl & CONTROL_HORN) ? 1.0f : 0.0f;
        c.indicatorLeft = (fl & CONTROL_INDICATOR_LEFT) ? 1.0f : 0.0f;
        c.indicatorRight = (fl & CONTROL_INDICATOR_RIGHT) ? 1.0f : 0.0f;
        c.hazardLights = (fl & CONTROL_HAZARD) ? 1.0f : 0.0f;
        break;
      }
      default:
        vkError("Replay command id %d unknown!", id);
        break;
    }
  }
}

// ---------------------------------------------------------------- files

bool RReplay::Save(const char *path, int from, int to) {
  if (!IsEnabled() || !buffer) return false;
  RStepLock lock;
  if (!trackName_[0]) {
    vkWarning("RReplay:Save(); no track loaded");
    return false;
  }
  // A from of -1 starts at the oldest frame, a to of -1 runs up to the frame being written. The
  // frame found for to is itself left out, so equal from and to write a file without frames.
  const uint8_t *start =
      from == -1 ? (firstFrame != frameStart ? firstFrame : nullptr) : FindFrame(from);
  const uint8_t *end = to == -1 ? nullptr : FindFrame(to);
  qlogmsg("startFrame: %p, endFrame: %p\n", static_cast<const void *>(start),
          static_cast<const void *>(end));
  const int n = SceneCarCount();
  // Zero-filled, and names are copied to at most NAME_SIZE - 1 characters, so the car names end in
  // a zero, as Load demands.
  std::vector<uint8_t> out(size_t(HEADER_SIZE + NAME_SIZE * n + 4), 0);
  std::memcpy(out.data(), "RPLY", 4);
  PutU16(out.data() + 4, VERSION_MINOR);
  PutU16(out.data() + 6, VERSION_MAJOR);
  std::memcpy(out.data() + 8, trackName_, std::min<size_t>(std::strlen(trackName_), NAME_SIZE - 1));
  PutI32(out.data() + 72, interval_);
  PutI32(out.data() + 76, n);
  for (int i = 0; i < n; i++) {
    const RCar *car = SceneCar(i);
    const char *name = car ? car->GetShortName() : "";
    std::memcpy(out.data() + HEADER_SIZE + NAME_SIZE * i, name,
                std::min<size_t>(std::strlen(name), NAME_SIZE - 1));
  }
  std::memcpy(out.data() + HEADER_SIZE + NAME_SIZE * n, "DATA", 4);
  // The walk ends at the end frame, at the frame being written, or at the
  // end of the frames when the end frame lies before the start.
  for (const uint8_t *f = start; f && f != end;) {
    if (f == frameStart) {
      qlogmsg("  breaking on last frame\n");
      break;
    }
    if (f != start && GetFrameTime(f) == 0) break;
    out.insert(out.end(), f, f + ReadU16(f));
    f = NextFrame(f);
  }
  return QReplaceFileContents(path, out.data(), out.size());
}

bool RReplay::LoadHeader(const char *path, uint8_t header[HEADER_SIZE]) {
  qlogmsg("RReplay:LoadHeader(%s)\n", path);
  std::unique_ptr<FILE, int (*)(FILE *)> fp(std::fopen(path, "rb"), &std::fclose);
  if (!fp) return false;
  if (!QuietRead(fp.get(), header, HEADER_SIZE)) return false;
  char *track = reinterpret_cast<char *>(header + 8);
  track[NAME_SIZE - 1] = 0;
  Lower(track);
  return true;
}

bool RReplay::Load(const char *path) {
  if (!IsEnabled() || !buffer) return false;
  std::unique_ptr<FILE, int (*)(FILE *)> fp(std::fopen(path, "rb"), &std::fclose);
  if (!fp) return false;
  std::fseek(fp.get(), 0, SEEK_END);
  const long fileSize = std::ftell(fp.get());
  std::fseek(fp.get(), 0, SEEK_SET);
  uint8_t header[HEADER_SIZE];
  if (fileSize < HEADER_SIZE || !QuietRead(fp.get(), header, HEADER_SIZE)) {
    vkWarning("Replay '%s' refused: shorter than its header", path);
    return false;
  }
  const int minor = ReadU16(header + 4), major = ReadU16(header + 6);
  const int fileVersion = major * 100 + minor;
  // Accepts major version 3 with any minor (3.1 gives 301) and version 1.1, which gives 101 and
  // has the older car state size.
  if (major != 3 && fileVersion != 101) {
    vkWarning("Version of replay (%d.%d) is incompatible (need %d[.%d])", major, minor, 3, 1);
    return false;
  }
  const int n = ReadI32(header + 76);
  if (n < 0 || n > MAX_CARS || fileSize < long(HEADER_SIZE) + long(NAME_SIZE) * n + 4) {
    vkWarning("Replay '%s' refused: car count %d", path, n);
    return false;
  }
  char names[MAX_CARS][NAME_SIZE];
  for (int i = 0; i < n; i++) {
    if (!QuietRead(fp.get(), names[i], NAME_SIZE)) return false;
    // The terminator is looked for before the name is handled as a string, and the name must be a
    // plain one because it tells which car folder to load.
    if (!std::memchr(names[i], 0, NAME_SIZE) || !RCarIsPlainName(names[i])) {
      vkWarning("Replay '%s' refused: car %d has no plain folder name", path, i);
      return false;
    }
    Lower(names[i]);
  }
  uint8_t tag[4];
  if (!QuietRead(fp.get(), tag, 4)) return false;
  const long dataSize = fileSize - HEADER_SIZE - NAME_SIZE * long(n) - 4;
  if (dataSize >= Capacity()) {
    vkWarning("Replay doesn't fit into buffer (replay=%ld, buffer=%d bytes)", dataSize, size);
    return false;
  }
  // The frames are read and checked apart from the buffer, which keeps the
  // recording until the whole file has proved sound.
  std::vector<uint8_t> data(static_cast<size_t>(dataSize));
  if (dataSize > 0 && !QuietRead(fp.get(), data.data(), size_t(dataSize))) return false;

  int wheels[MAX_CARS], sceneIndex[MAX_CARS];
  RCar *added[MAX_CARS] = {};
  // A refused file leaves the scene as it was: its cars go again.
  auto refuse = [&]() {
    for (int i = 0; i < n; i++)
      if (added[i]) RCTX->RemoveCarFromScene(added[i]);
    return false;
  };
  // Cars load before the frames are checked, since the size of a car state follows from the wheel
  // count of the car it belongs to.
  for (int i = 0; i < n; i++) {
    wheels[i] = sceneIndex[i] = -1;
    RCar *car = new RCar(names[i], 0);
    if (!car->Load()) {
      vkWarning("Can't load car '%s'", names[i]);
      delete car;
      continue;
    }
    // Read before the car is handed over, as it may be deleted there. A scene count one higher
    // tells that the car was taken; otherwise its entries stay -1.
    const int w = car->wheelCount, before = SceneCarCount();
    if (RCTX->HasSceneView())
      RCTX->AddCarToScene(car); // deletes a car the scene refuses
    else
      delete car;
    if (SceneCarCount() == before + 1) {
      wheels[i] = w;
      sceneIndex[i] = before;
      added[i] = car;
    }
  }
  FrameChecker check{n, wheels, sceneIndex, fileVersion};
  for (long at = 0; at < dataSize;) {
    if (dataSize - at < 2) {
      data.resize(size_t(at));
      break;
    }
    const int len = ReadU16(data.data() + at);
    if (len == 0) {
      data.resize(size_t(at)); // the frames end here
      break;
    }
    // A length below the header's would put the time outside the frame. Past this test len is at
    // least FRAME_HEADER, so the loop moves forward on each pass.
    if (len < FRAME_HEADER || len > dataSize - at) {
      vkWarning("Replay '%s' refused: frame at %ld is cut off", path, at);
      return refuse();
    }
    if (!check.Frame(data.data() + at, len)) {
      vkWarning("Replay '%s' refused: frame at %ld: %s", path, at, check.reason);
      return refuse();
    }
    at += len;
  }
  qlogmsg("  load %d bytes of replay data\n", int(data.size()));
  RStepLock lock;
  // Reset clears wrapEnd, so the loaded frames are read straight on from the start of the buffer.
  // It also zeroes version, which is why the file's version is set after it.
  Reset();
  // Leaves a zero length behind the copied frames as their end mark.
  std::memset(buffer, 0, size_t(size));
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  frameStart = writePos = buffer + data.size();
  flags &= ~FLAG_FRAME_OPEN;
  version = fileVersion;
  std::memcpy(loadedTrack_, header + 8, NAME_SIZE);
  loadedTrack_[NAME_SIZE - 1] = 0;
  Lower(loadedTrack_);
  return true;
}
