// The track's construction and teardown, track.ini, saving, and the small
// services the race, the cars and the editor call.
#include "engine/track/rtrack.h"
#include "engine/track/rpacenotes.h"

#include "engine/track/rminimap.h"
#include "engine/track/rmovablebodylist.h"

#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/vkfiles.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/track/rlidar.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackfiles.h"
#include "engine/track/rbestline.h"
#include "engine/track/rdrawsplineedge.h"
#include "engine/track/rtrafficgrid.h"
#include "engine/track/rtriggerline.h"
#include "kzm/camera/drail.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vendax/core/archive.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstring>
#include <string>

// Load compares versions as text, not as numbers, so the leading zero matters: "049f" sorts before
// "090" because '4' comes before '9'.
const char *const RTrack::MIN_VERSION = "090";

// The helpers made here live until the destructor, so their getters return an object even before
// Load.
RTrack::RTrack()
    : type("flat"), id("unknown_track"), lidar_(new RLidar()), movables_(new RMovableBodyList()),
      trafficGrid_(new RTrafficGrid()), splineEdge_(new RDrawSplineEdge()),
      bestLine_(new RBestLine()) {
  NewCameraRail();
}

// The rail points at the cameras of the table: it goes with them.
void RTrack::NewCameraRail() {
  // On the first call both pointers are still null from their initialisers, and deleting null does
  // nothing.
  delete director_;
  delete cameraRail_;
  cameraRail_ = new DRail();
  director_ = new DDirector_Track();
  director_->AddRail(cameraRail_);
}

RTrack::~RTrack() {
  delete movables_;
  // Must run before the director and rail are deleted: with cameras in the table it calls
  // NewCameraRail, which deletes the current pair and makes a new one that the lines below then
  // free.
  FreeTables();
  FreeSurfaceTypes();
  delete director_;
  delete cameraRail_;
  delete bestLapsSettings_;
  delete specialSettings_;
  delete archive_;
  delete lidar_;
  delete miniMap_;
  delete pacenotes_;
  delete trafficGrid_;
  delete splineEdge_;
  delete bestLine_;
  // Unlike the other members the texture is deleted only when Detach returns true.
  if (colorGrade_ && colorGrade_->Detach()) delete colorGrade_;
}

void RTrack::FreeTables() {
  for (int32_t i = 0; i < timeLineCount_; i++) delete timeLines_[i];
  for (int32_t i = 0; i < triggerLineCount_; i++) delete triggerLines_[i];
  // Pit lines have no count. A null slot means no line, and SetPitLine relies on that, so each
  // slot is cleared here.
  for (PCrossingLine *&p : pitLines_) {
    delete p;
    p = nullptr;
  }
  for (int32_t i = 0; i < trackCamCount_; i++) delete trackCams_[i];
  if (trackCamCount_) NewCameraRail();
  for (int32_t i = 0; i < wayPointCount_; i++) delete wayPoints_[i];
  for (int32_t i = 0; i < trackAudioCount_; i++) delete trackAudio_[i];
  // The slots above keep their old pointers; the zero counts are what make these tables empty.
  timeLineCount_ = triggerLineCount_ = trackCamCount_ = wayPointCount_ = trackAudioCount_ = 0;
}

void RTrack::SetName(const char *name) {
  if (!name) name = "";
  // The name reaches us from the console, the network and the editor; it
  // must name a folder inside data/tracks.
  if (!vkCheckDataName(name, "RTrack:SetName()")) name = "";
  folderName = name;
  // A refused or null name leaves the directory as "data/tracks/" alone, while "oval" gives
  // "data/tracks/oval".
  trackDir = "data/tracks/";
  trackDir += name;
}

// --- Loading ----------------------------------------------------------------------

void RTrack::ReadTrackIni(QInfo *info) {
  // A missing key replaces the constructor's "flat" with "vrml".
  info->GetString("track.type", type, "vrml");
  info->GetString("track.name", name, "");
  info->GetString("track.creator", creator, "");
  info->GetString("track.length", length, "");
  info->GetString("track.file", file, "");
  info->GetString("track.id", id, "unknown_track");
  preview = info->GetInt("track.preview", 0);
  racingClass = info->GetInt("track.racing_class", 0);
  qmsg("- racing_class %d\n", racingClass);
  skin = info->GetInt("track.skin", 0);
  // This default sorts below MIN_VERSION, so a track.ini without a version gets the warning about
  // old versions in Load.
  info->GetString("track.version", version, "049f");
}

// Fails only when track.ini is missing or LoadSpecial fails; a bad id or an old version just
// warns, and track.ar is optional.
bool RTrack::Load() {
  qdbg("Loading track '%s'\n", GetName());
  RCTX->carsLoaded = 0;
  // Cleared before any file is read, so problems noted by an earlier load don't outlive it.
  readProblems_.clear();

  std::string archivePath = vkFindDataFile("track.ar", GetTrackDir());
  if (QFileExists(archivePath.c_str())) {
    delete archive_;
    archive_ = new QArchive(archivePath.c_str(), QArchive::READ);
  }

  std::string iniPath = vkFindDataFile("track.ini", GetTrackDir());
  if (!QFileExists(iniPath.c_str())) {
    qwarn("Can't find track.ini for track %s", GetName());
    return false;
  }
  QInfo *info = new QInfo(iniPath.c_str());
  ReadTrackIni(info);
  if (!vkIsValidID(id.GetCString())) {
    qwarn("RTrack: id '%s' is invalid", id.GetCString());
    id = "unknown_track";
  }
  if (strcmp(version.GetCString(), MIN_VERSION) < 0)
    qwarn("RTrack: version (%s) is too old; need at least %s", version.GetCString(), MIN_VERSION);
  delete info;

  delete bestLapsSettings_;
  std::string bestLapsPath = std::string(GetTrackDir()) + "/bestlaps.ini";
  // Kept open after loading because SaveBestLaps writes through it. A track without the file is
  // normal, hence the flag.
  bestLapsSettings_ = new QInfo(bestLapsPath.c_str(), QInfo::NO_WARN_MISSING);
  bestLaps_.Load(bestLapsSettings_, "results");

  bestLine_->SetShow(RCTX->info && RCTX->info->GetBool("gfx.show_bestline", false));
  return LoadSpecial();
}

bool RTrack::Save() { return SaveSpecial(); }

bool RTrack::WriteFiles(RTrackFiles *files) { return files->Write(); }

void RTrack::NoteReadProblem(const QInfo *info, const char *file) {
  // Removing the old entry first keeps at most one per file, and a file that now reads whole drops
  // off the list. A problem line of 0 means there is none.
  std::erase_if(readProblems_, [file](const RTrackReadProblem &p) { return p.file == file; });
  if (info->GetProblemLine()) readProblems_.push_back({file, info->GetProblemLine()});
}

// --- Flat ground -------------------------------------------------------------------

void RTrack::GetSurfaceInfo(const DVector3 &position, const DVector3 &, RSurfaceInfo *info) {
  // Position (3, 7, -2) gives (3, 0, -2). The direction is ignored and the other fields of info
  // are left untouched.
  info->position.Set(position.x, 0, position.z);
}

bool RTrack::CollisionOBB(void *, void *, void *) { return false; }

// --- Tables -------------------------------------------------------------------------

PCrossingLine *RTrack::GetTimeLine(int32_t i) const {
  // Also catches the -1 that GetFinishLine gives for a point-to-point track without timelines.
  if (i < 0 || i >= timeLineCount_) {
    qwarn("RTrack:GetTimeLine(%d) out of bounds", i);
    return nullptr;
  }
  return timeLines_[i];
}

// With 3 timelines a point-to-point track finishes at index 2, and a circuit at index 0.
int32_t RTrack::GetFinishLine() const { return (flags & POINT_TO_POINT) ? timeLineCount_ - 1 : 0; }

namespace {

// Appends to a fixed table, or refuses with the warning of the operation.
template <class T, int N>
bool Append(T *(&table)[N], int32_t &count, T *item, const char *operation) {
  // N is deduced from the array itself, so the limit always matches the table. When this returns
  // false the item still belongs to the caller.
  if (count >= N) {
    qwarn("RTrack:%s(); max (%d) exceeded", operation, N);
    return false;
  }
  table[count++] = item;
  return true;
}

} // namespace

bool RTrack::AddTrackCam(RTrackCam *cam) {
  return Append(trackCams_, trackCamCount_, cam, "AddTrackCam");
}

bool RTrack::AddTrackAudio(RTrackAudio *audio) {
  return Append(trackAudio_, trackAudioCount_, audio, "AddTrackAudio");
}

bool RTrack::AddWayPoint(RTrackWayPoint *wp) {
  return Append(wayPoints_, wayPointCount_, wp, "AddWayPoint");
}

namespace {

// A place at index count is appended; false beyond it or past the table.
template <int N>
bool SetPlace(RTrackPosition (&table)[N], int32_t &count, int32_t i, const RTrackPosition &p,
              const char *operation) {
  // With 3 places, 0 to 2 replace, 3 appends and 4 is refused, so the table never has gaps. In a
  // full table of 50, index 49 can still be replaced.
  if (i < 0 || i > count || i >= N) {
    qwarn("RTrack:%s(%d) out of range 0..%d", operation, i, count < N ? count : N - 1);
    return false;
  }
  // Held over both the copy and the count, so a step can't see a half-written place.
  RStepLock lock;
  table[i] = p;
  if (i == count) count++;
  return true;
}

} // namespace

bool RTrack::SetGridPos(int32_t i, const RTrackPosition &p) {
  return SetPlace(gridPos_, gridCount_, i, p, "SetGridPos");
}

bool RTrack::SetPitPos(int32_t i, const RTrackPosition &p) {
  return SetPlace(pitPos_, pitCount_, i, p, "SetPitPos");
}

bool RTrack::SetTimeLine(int32_t i, const DVector3 &from, const DVector3 &to) {
  if (i < 0 || i > timeLineCount_ || i >= MAX_TIMELINE) {
    qwarn("RTrack:SetTimeLine(%d) out of range", i);
    return false;
  }
  // Built before the lock is taken, so only the swap happens under it.
  PCrossingLine *line = new PCrossingLine(from, to);
  RStepLock lock;
  if (i < timeLineCount_) {
    // The replacement is a new object, so the name must be carried over before the old line is
    // deleted. Pointers obtained earlier from GetTimeLine for this index are no longer valid
    // afterwards.
    line->name = timeLines_[i]->name;
    delete timeLines_[i];
  } else {
    // The count rises before the slot is filled; the lock keeps a step from seeing that moment.
    timeLineCount_++;
  }
  timeLines_[i] = line;
  return true;
}

bool RTrack::SetPitLine(int32_t i, const DVector3 &from, const DVector3 &to) {
  if (i < 0 || i >= MAX_PITLINE) return false;
  RStepLock lock;
  // An existing pit line is moved in place, so pointers to it stay valid, unlike with SetTimeLine.
  // The four slots have fixed meanings and can be set in any order.
  if (pitLines_[i])
    pitLines_[i]->Set(from, to);
  else
    pitLines_[i] = new PCrossingLine(from, to);
  return true;
}

bool RTrack::AddTriggerLine(RTriggerLine *line) {
  // Covers the append because CheckTriggerLines walks the same table.
  RStepLock lock;
  return Append(triggerLines_, triggerLineCount_, line, "AddTriggerLine");
}

// Only the x size decides, in either sign; the small threshold lets a value that is nearly zero
// count as not endless.
bool RTrack::IsEndless() const { return std::fabs(endlessSize.x) > 0.00001f; }

bool RTrack::GetSplinePosition(float distance, DVector3 *position, DVector3 *back, float lateral) {
  // The spline takes lateral as its second argument, while this method takes it last.
  return splineRep_.GetPosition(distance, lateral, position, back);
}

void RTrack::CheckTriggerLines(const DVector3 &previous, const DVector3 &current) {
  for (int32_t i = 0; i < triggerLineCount_; i++) triggerLines_[i]->Check(previous, current);
}

void RTrack::ResetObjects() {
  movables_->Reset(-1);
  trafficGrid_->ResetCars();
}

void RTrack::SaveBestLaps() {
  // The settings are null until Load has got past track.ini, and then there is nothing to save to.
  // The "results" tree is the one Load reads.
  if (bestLapsSettings_) bestLaps_.SaveIfChanged(bestLapsSettings_, "results");
}
