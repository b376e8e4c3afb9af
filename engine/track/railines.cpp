/*
 * Fills, adjusts, stores and draws the table of lines an AI car follows. CreateFromSplineRep sizes
 * the table through Allocate and sets the edge points; Load then reads racing line, overtaking
 * line, flags and speed into the lines already there, so the table has to be built first. The
 * smoothing methods change the lines in place and treat the table as a closed lap. Save writes
 * what the lines hold at that moment.
 */
#include "engine/track/railines.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackgl.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <cstring>
#include <new>
#include <string>

void RAILines::Free() {
  delete[] lines_;
  lines_ = nullptr;
  count_ = 0;
}

// The old table is gone even when this fails. count_ is set last, so a count above zero means
// lines_ points to that many lines. Zero or less gives an empty table and counts as success.
bool RAILines::Allocate(int32_t n) {
  Free();
  if (n <= 0) return true;
  lines_ = new (std::nothrow) RAILine[n];
  if (!lines_) {
    qwarn("RAILines:Allocate(%d) out of memory", n);
    return false;
  }
  for (int32_t i = 0; i < n; i++) lines_[i].velocity = 15.0f;
  count_ = n;
  return true;
}

// u_racingline and u_overtake keep their default of 0.5, the middle of the road, until Load.
void RAILines::CreateFromSplineRep(const RSplineRep &rep) {
  if (!Allocate(rep.GetLineCount())) return;
  for (int32_t i = 0; i < count_; i++) {
    const RSplineLine *s = rep.GetLine(i);
    RAILine &l = lines_[i];
    l.cp0 = s->cp0;
    l.cp1 = s->cp1;
    l.segment = s->segment;
    l.width = (s->cp1 - s->cp0).Length();
  }
}

namespace {

std::string AIPath(const char *trackDir, const char *name) {
  return std::string(trackDir) + "/ai/" + name + ".ini";
}

std::string LineKey(int i, const char *field) {
  return "lines.line" + std::to_string(i) + "." + field;
}

} // namespace

// A false return leaves the lines as they were. The table's own count decides how many entries are
// read, and a number the file lacks is read as 0.
bool RAILines::Load(RCar *car, const char *trackDir) {
  if (car->TestFlags(RCAR_GHOST)) return false;
  QInfo *settings = RCTX->info;
  if (settings && settings->GetInt("ai.load_ai_lines", 1) == 0) return false;
  const char *trackName = trackDir;
  if (const char *slash = strrchr(trackDir, '/')) trackName = slash + 1;
  std::string path = AIPath(trackDir, car->GetShortName());
  bool isDefault = false;
  if (!QFileExists(path.c_str())) {
    path = AIPath(trackDir, "default");
    if (!QFileExists(path.c_str())) {
      qwarn("No AI found for track %s, car %s (also no ai/default.ini)", trackName,
            car->GetShortName());
      return false;
    }
    qdbg("No specific AI found for track %s, car %s; using default AI\n", trackName,
         car->GetShortName());
    isDefault = true;
  }
  QInfo info(path.c_str());
  if (!info.FileExists()) return false;
  const float fileScale = info.GetFloat("global.scale_velocity", 1.0f);
  const float mainScale = settings ? settings->GetFloat("ai.scale_velocity", 1.0f) : 1.0f;
  const float s = fileScale * mainScale;
  float largest = 0;
  for (int32_t i = 0; i < count_; i++) {
    RAILine &l = lines_[i];
    l.u_racingline = info.GetFloat(LineKey(i, "u_racingline").c_str(), 0);
    l.u_overtake = info.GetFloat(LineKey(i, "u_overtake").c_str(), 0);
    l.flags = info.GetInt(LineKey(i, "flags").c_str(), 0);
    l.velocity = info.GetFloat(LineKey(i, "velocity").c_str(), 0) * s;
    if (l.velocity > largest) largest = l.velocity;
    // A file without the entry gets it when the tree is written back.
    info.SetInt(LineKey(i, "flags").c_str(), l.flags);
  }
  float p = 1;
  if (isDefault) {
    // The floor of 1 keeps the division away from zero. With a largest speed of 50 and an
    // aiMaxVelocity of 60, p is 1.2 and a line at 30 ends at 36.
    if (largest < 1) largest = 1;
    p = car->aiMaxVelocity / largest;
  }
  // The scale was taken once above; velocities end at file x scale x p.
  for (int32_t i = 0; i < count_; i++) lines_[i].velocity *= p;
  return true;
}

bool RAILines::Save(RCar *car, const char *trackDir) {
  QMkDir((std::string(trackDir) + "/ai").c_str());
  QInfo info(AIPath(trackDir, car->GetShortName()).c_str());
  // Load goes by the size of its table and doesn't read this count.
  info.SetInt("lines.count", count_);
  for (int32_t i = 0; i < count_; i++) {
    const RAILine &l = lines_[i];
    info.SetFloat(LineKey(i, "u_racingline").c_str(), l.u_racingline);
    info.SetFloat(LineKey(i, "u_overtake").c_str(), l.u_overtake);
    info.SetInt(LineKey(i, "flags").c_str(), l.flags);
    info.SetFloat(LineKey(i, "velocity").c_str(), l.velocity);
  }
  return true;
}

// Allocate frees this table's lines before the copy, so other must be a different table. recorded
// isn't carried over.
void RAILines::Copy(const RAILines &other) {
  if (!Allocate(other.count_)) return;
  for (int32_t i = 0; i < count_; i++) lines_[i] = other.lines_[i];
}

void RAILines::ResetVelocities() {
  for (int32_t i = 0; i < count_; i++) lines_[i].velocity = 13.8889f;
}

void RAILines::ScaleVelocities(float factor) {
  for (int32_t i = 0; i < count_; i++) lines_[i].velocity *= factor;
}

void RAILines::SmoothVelocities() {
  // Each result is stored at once and feeds the next line's average: 10, 40, 10 becomes 20, then
  // (10 + 20 + 40) / 3 = 23.3, then (20 + 23.3 + 10) / 3 = 17.8.
  for (int32_t i = 0; i < count_; i++) {
    const float next = lines_[(i + 1) % count_].velocity;
    const float prev = lines_[(i + count_ - 1) % count_].velocity;
    lines_[i].velocity = (next + prev + lines_[i].velocity) * 0.33333f;
  }
}

void RAILines::SmoothStartFinish(int32_t n) {
  if (n <= 0) return;
  if (count_ < n) {
    qwarn("RSplineRep:SmoothStartFinish(%d); not enough spline lines available to smooth (only %d)",
          n, count_);
    return;
  }
  const RAILine a = lines_[((count_ - n - 1) % count_ + count_) % count_];
  const RAILine b = lines_[((n - 1) % count_ + count_) % count_];
  for (int32_t k = 0; k < 2 * n; k++) {
    RAILine &l = lines_[(count_ + k - n - 1) % count_];
    const float t = float(k) / float(2 * n);
    l.u_racingline = a.u_racingline + (b.u_racingline - a.u_racingline) * t;
    l.velocity = a.velocity + (b.velocity - a.velocity) * t;
  }
}

void RAILines::Paint() const {
  if (count_ == 0) return;
  constexpr float LIFT = 0.05f; // above the road, so the road doesn't hide them
  RTrackBeginDebugPaint();
  RTrackSetGLState(DPipe::BLEND, false);
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
  glDepthFunc(GL_LEQUAL);
  // Across the road at every line: green where the speed rises from the
  // line before, red where it falls, white where it holds.
  glBegin(GL_LINES);
  for (int32_t i = 0; i < count_; i++) {
    const RAILine &l = lines_[i];
    const float change = i > 0 ? l.velocity - lines_[i - 1].velocity : 0;
    if (change > 0)
      glColor3f(0, 1, 0);
    else if (change < 0)
      glColor3f(1, 0, 0);
    else
      glColor3f(1, 1, 1);
    glVertex3f(l.cp0.x, l.cp0.y + LIFT, l.cp0.z);
    glVertex3f(l.cp1.x, l.cp1.y + LIFT, l.cp1.z);
  }
  glEnd();
  // The racing line itself.
  glColor3f(0, 1, 0);
  glBegin(GL_LINE_LOOP);
  for (int32_t i = 0; i < count_; i++) {
    const DVector3 p = lines_[i].GetRacingLinePoint();
    glVertex3f(p.x, p.y + LIFT, p.z);
  }
  glEnd();
}
