// Ghost keys: recording, the blended key at a lap time, posing a ghost car,
// and the ghost file.
#include "engine/track/replay/rghost.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkreport.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/replacefile.h"

#include <cstdio>
#include <cstring>
#include <string>

RGhostKey::RGhostKey()
    : pos{0, 0, 0}, rot{1, 0, 0, 0}, flags(0), suspLength{0, 0, 0, 0}, lateral(0.5f), speed(0),
      distance(0) {}

namespace {

float Blend(float a, float b, float f) { return a + (b - a) * f; }

void PutInt(unsigned char *p, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int i = 0; i < 4; i++) p[i] = uint8_t(u >> (8 * i));
}

int32_t GetInt(const unsigned char *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

} // namespace

RGhost::RGhost() : keys_(new RGhostKey[MAX_KEY]) {
  // Zeroed, not neutral: an unrecorded key reads as nothing at all.
  memset(static_cast<void *>(keys_), 0, sizeof(RGhostKey) * MAX_KEY);
  if (RCTX->info) timeScale_ = RCTX->info->GetFloat("ghost.time_scale", 1.0f);
}

RGhost::~RGhost() { delete[] keys_; }

// The key slots keep their old contents; the count of 0 is what hides them from GetKeyAt,
// FindKeyByDistance and Save.
void RGhost::ResetRecording() {
  keyCount_.store(0, std::memory_order_relaxed);
  lapTime_.store(0, std::memory_order_relaxed);
}

// Takes over the lap (interval, keys in use, lap time), while time offset, time scale and
// visibility stay this ghost's own. The interval must come along, since a key's index means a time
// only together with it.
void RGhost::CopyFrom(const RGhost &source) {
  if (&source == this) return;
  const int32_t count = source.GetKeyCount();
  keyInterval_ = source.keyInterval_;
  memcpy(static_cast<void *>(keys_), source.keys_, sizeof(RGhostKey) * size_t(count));
  keyCount_.store(count, std::memory_order_relaxed);
  lapTime_.store(source.GetLapTime(), std::memory_order_relaxed);
}

bool RGhost::IsKeyTime(int t) const { return t % keyInterval_ == 0; }

void RGhost::MakeKey(const RCar *car, RGhostKey &key) const {
  if (const RBody *body = car->body) {
    key.pos[0] = body->position.x;
    key.pos[1] = body->position.y;
    key.pos[2] = body->position.z;
    key.rot[0] = body->orientation.w;
    key.rot[1] = body->orientation.x;
    key.rot[2] = body->orientation.y;
    key.rot[3] = body->orientation.z;
    key.speed = body->velocity.Length();
  }
  // Braking: the driver's (or the AI's) brake above 0.1, or the release latch.
  key.flags = (car->controls.brakes > 0.1f || car->GetBrakeLightHold() > 0) ? RGHOSTKEY_BRAKING : 0;
  for (int i = 0; i < 4; i++) key.suspLength[i] = car->susp[i] ? car->susp[i]->length : 0;
  // The mean of wheels 0 and 1 is the lateral place, so 0.2 and 0.4 record 0.3; a missing wheel
  // counts as the middle, 0.5.
  const float u0 = car->wheel[0] ? car->wheel[0]->surfaceInfo.u : 0.5f;
  const float u1 = car->wheel[1] ? car->wheel[1]->surfaceInfo.u : 0.5f;
  key.lateral = (u0 + u1) * 0.5f;
  key.distance = car->telemetry ? car->telemetry->longDistanceLap : 0;
}

int RGhost::Record(int t, const RGhostKey &key) {
  const int i = t / keyInterval_;
  if (i < 0 || i >= MAX_KEY) {
    vkWarning("RGhost:Record(t %d); out of keys", t);
    return -1;
  }
  keys_[i] = key;
  // The count reaches to the highest slot written: a jump from slot 0 to slot 3 makes it 4 and
  // takes in slots 1 and 2 as they stand. Rewriting an earlier slot doesn't shorten it.
  if (GetKeyCount() < i + 1) keyCount_.store(i + 1, std::memory_order_relaxed);
  return i;
}

void RGhost::RecordByKey(int i, const RGhostKey &key) {
  if (i < 0 || i >= MAX_KEY) {
    vkError("RGhost:RecordByKey(%d) out of range 0..%d", i, int(MAX_KEY));
    return;
  }
  keys_[i] = key;
  if (GetKeyCount() < i + 1) keyCount_.store(i + 1, std::memory_order_relaxed);
}

void RGhost::GetKeyAt(int t, RGhostKey &out) {
  // Held inside int range: a wild time scale from the settings must not
  // overflow the conversion.
  double scaled = double(timeScale_) * double(t) + double(timeOffset_);
  // Written as a negated test so that NaN, which fails such comparisons, is caught here too.
  if (!(scaled > -2e9)) scaled = -2e9;
  if (scaled > 2e9) scaled = 2e9;
  const int ts = int(scaled);
  lastPlayTime_.store(ts, std::memory_order_relaxed);
  const int count = GetKeyCount();
  // Rounds towards zero: with keys recorded, ts -50 still gives slot 0 and, f being held at 0, the
  // first key, while ts -250 gives -2 and so the neutral key. An empty ghost gets the neutral key
  // as well, through count - 1 being -1.
  int d = ts / keyInterval_;
  if (d > count - 1) d = count - 1;
  if (d < 0) {
    out = RGhostKey();
    return;
  }
  const RGhostKey &q = keys_[d];
  // The last key is blended with itself, so times past the end hold the final pose.
  const RGhostKey &r = d + 1 < count ? keys_[d + 1] : q;
  float f = float(ts - keyInterval_ * d) / float(keyInterval_);
  if (f < 0) f = 0;
  if (f > 1) f = 1;
  for (int i = 0; i < 3; i++) out.pos[i] = Blend(q.pos[i], r.pos[i], f);
  out.lateral = Blend(q.lateral, r.lateral, f);
  const DQuaternion qa(q.rot[0], q.rot[1], q.rot[2], q.rot[3]),
      qb(r.rot[0], r.rot[1], r.rot[2], r.rot[3]);
  DQuaternion qo;
  qa.Slerp(qb, f, qo);
  out.rot[0] = qo.w;
  out.rot[1] = qo.x;
  out.rot[2] = qo.y;
  out.rot[3] = qo.z;
  // Flags can't be mixed, so the nearer key's are taken; at exactly 0.5 the earlier key wins.
  out.flags = f > 0.5f ? r.flags : q.flags;
  for (int i = 0; i < 4; i++) out.suspLength[i] = Blend(q.suspLength[i], r.suspLength[i], f);
}

void RGhost::ApplyKey(const RGhostKey &key, RCar *car) const {
  car->SetPosition(DVector3(key.pos[0], key.pos[1], key.pos[2]));
  car->SetRotation(DQuaternion(key.rot[0], key.rot[1], key.rot[2], key.rot[3]));
  // A key knows braking only as on or off. 0.5 lies above the 0.1 that MakeKey tests, so a key
  // made from the posed car would read as braking again.
  car->controls.brakes = (key.flags & RGHOSTKEY_BRAKING) ? 0.5f : 0.0f;
  for (int i = 0; i < 4; i++)
    if (car->susp[i]) car->susp[i]->length = key.suspLength[i];
  if (car->body) car->body->Sync(0.001f);
  car->UpdateGraphics();
  car->UpdateLights();
}

// Returns the key just before the first one at or past x, searching from the key with the least
// distance because a recording may begin ahead of the line. With distances 995, 998, 2, 5, 8 the
// search starts at slot 2: x 4 stops at slot 3 and returns 2, x 997 wraps round, stops at slot 1
// and returns 0. The result is -1 when no key lies below 9999 or none reaches x.
int RGhost::FindKeyByDistance(float x) const {
  const int count = GetKeyCount();
  int m = -1;
  float least = 9999;
  for (int i = 0; i < count; i++)
    if (keys_[i].distance < least) {
      least = keys_[i].distance;
      m = i;
    }
  if (m < 0) return -1;
  for (int j = 0; j < count; j++) {
    const int i = (m + j) % count;
    if (keys_[i].distance >= x) return i < 2 ? 0 : i - 1;
  }
  return -1;
}

bool RGhost::Save(const char *path) const {
  const int32_t count = GetKeyCount();
  // Three keys make 20 + 180 = 200 bytes. The keys go out as they lie in memory, so a change to
  // RGhostKey changes the file format and calls for a new VERSION.
  const size_t n = HEADER_SIZE + sizeof(RGhostKey) * size_t(count);
  std::string bytes(n, '\0');
  unsigned char *p = reinterpret_cast<unsigned char *>(bytes.data());
  memcpy(p, "GHST", 4);
  PutInt(p + 4, VERSION);
  PutInt(p + 8, count);
  PutInt(p + 12, GetLapTime());
  memcpy(p + 16, "DATA", 4);
  memcpy(p + HEADER_SIZE, static_cast<const void *>(keys_), sizeof(RGhostKey) * size_t(count));
  if (!QReplaceFileContents(path, bytes.data(), n)) {
    vkWarning("RGhost:Save(%s); can't open", path);
    return false;
  }
  return true;
}

bool RGhost::Load(const char *path) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    vkWarning("RGhost:Load(%s); file not found", path);
    return false;
  }
  // Every check comes before anything is replaced: a refused file leaves the
  // ghost as it was.
  unsigned char head[HEADER_SIZE];
  // A short read is allowed here: the tests below ask got before they look at the bytes, so no
  // unfilled part of head is used.
  const size_t got = fread(head, 1, HEADER_SIZE, f);
  bool ok = false;
  if (got < 4 || memcmp(head, "GHST", 4) != 0) {
    vkWarning("RGhost:Load(%s); no GHST header. Not a ghost file?", path);
  } else if (got < 8 || GetInt(head + 4) != VERSION) {
    vkWarning("RGhost:Load(%s); version mismatch; %d vs wanted %d", path,
              got < 8 ? 0 : GetInt(head + 4), int(VERSION));
  } else if (got < HEADER_SIZE || memcmp(head + 16, "DATA", 4) != 0) {
    vkWarning("RGhost:Load(%s); no DATA chunk. Not a ghost file?", path);
  } else if (GetInt(head + 8) < 0) {
    vkWarning("RGhost:Load(%s); negative key count %d", path, GetInt(head + 8));
  } else {
    const int32_t stored = GetInt(head + 8);
    int32_t count = stored;
    if (count > MAX_KEY) {
      vkWarning("RGhost:Load(%s); too many keys in file. Max=%d", path, int(MAX_KEY));
      count = MAX_KEY;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // Measured against the stored count, not the one cut to MAX_KEY, so a file with too many keys
    // must still be whole; 100 stored keys need 6020 bytes. The 64-bit arithmetic keeps the
    // product from overflowing.
    if (size < 0 || uint64_t(size) < HEADER_SIZE + uint64_t(stored) * sizeof(RGhostKey)) {
      vkWarning("RGhost:Load(%s); file shorter than its %d keys", path, stored);
    } else if (fseek(f, HEADER_SIZE, SEEK_SET) == 0 &&
               fread(static_cast<void *>(keys_), sizeof(RGhostKey), size_t(count), f) ==
                   size_t(count)) {
      keyCount_.store(count, std::memory_order_relaxed);
      lapTime_.store(GetInt(head + 12), std::memory_order_relaxed);
      ok = true;
    } else {
      // A read that fails halfway leaves part of the keys replaced: nothing
      // of them is kept.
      keyCount_.store(0, std::memory_order_relaxed);
      lapTime_.store(0, std::memory_order_relaxed);
      vkWarning("RGhost:Load(%s); read error", path);
    }
  }
  fclose(f);
  return ok;
}
