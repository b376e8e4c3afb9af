// special.ini: everything about a track that is not geometry, read in one
// pass at the end of the track's load (with spline.ini on the way) and
// written back when the editor saves.
//
// Index: reading (LoadSpecial and its steps), writing (SaveSpecial).
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkfiles.h"
#include "engine/track/rlidar.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackkeys.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackfiles.h"
#include "engine/track/rdrawsplineedge.h"
#include "engine/track/rtrafficgrid.h"
#include "engine/track/rtriggerline.h"
#include "kzm/camera/drail.h"
#include "kzm/gl/dbitmaptexture.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qsplit.h"
#include "vendax/image/qimage.h"

#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

// Stands in when the track names no usable colour grade: the name is refused, the file is absent
// or its size is wrong.
const char *const DEFAULT_COLOR_GRADE = "data/images/colorgrade_default.tga";

// fmt must hold exactly one %d. Only the formatted part is limited to the 127 characters that fit
// the buffer; rest is appended afterwards and can't be cut. Format("tcam.cam%d", 3, ".pos") gives
// "tcam.cam3.pos".
std::string Format(const char *fmt, int i, const char *rest = "") {
  char path[128];
  snprintf(path, sizeof path, fmt, i);
  return std::string(path) + rest;
}

// A count of a table: not below 0; above the table's size, the size (with
// the warning when one is given).
int ReadCount(QInfo *info, const char *path, int max, const char *warning = nullptr) {
  // The callers use the result as the bound for filling tables of max entries, so both a negative
  // and an oversized count from the file have to be caught here.
  int n = info->GetInt(path, 0);
  if (n < 0) return 0;
  if (n > max) {
    if (warning) qwarn(warning, max, n);
    return max;
  }
  return n;
}

// The six leaves that an entry with two end points needs to count as read whole. They follow the
// key layout that RTrackReadXYZ is used on below, so the two must change together.
const char *const XYZ_ENDS[] = {".from.x", ".from.y", ".from.z", ".to.x", ".to.y", ".to.z"};

// In a file read only in part a table holds only the entries read whole: the
// count it names would make the rest from nothing, and a save would write
// those over what the file still has. base gives entry i's path.
template <class Base, size_t N>
int ReadWhole(QInfo *info, int n, Base base, const char *const (&leaves)[N]) {
  // With no problem line the count is taken as it stands, even if entries lack keys. Otherwise the
  // table ends at the first incomplete entry: with a count of 5 and no ".to.z" in entry 3 the
  // result is 3, and entry 4 is dropped too, since a table can't have a gap.
  if (!info->GetProblemLine()) return n;
  for (int i = 0; i < n; i++)
    for (const char *leaf : leaves)
      if (!info->PathExists((base(i) + leaf).c_str())) return i;
  return n;
}

// The grid or the pits: "<table>.count" places "<table>.pos<n>.from" and ".to".
int ReadPlaces(QInfo *info, const std::string &table, RTrackPosition *places, int max) {
  // Returns how many places were filled; those from that index up to max are left untouched, so
  // callers must keep the returned count and go by it.
  int n = ReadCount(info, (table + ".count").c_str(), max);
  n = ReadWhole(
      info, n, [&](int i) { return table + Format(".pos%d", i); }, XYZ_ENDS);
  for (int i = 0; i < n; i++) {
    std::string base = table + Format(".pos%d", i);
    places[i].from = RTrackReadXYZ(info, base + ".from");
    places[i].to = RTrackReadXYZ(info, base + ".to");
  }
  return n;
}

// Uses the same key scheme as ReadPlaces, and a change to one needs the same change in the other.
void WritePlaces(QInfo *info, const std::string &table, const RTrackPosition *places, int n) {
  info->SetIntUnlessDefault((table + ".count").c_str(), n, 0);
  for (int i = 0; i < n; i++) {
    std::string base = table + Format(".pos%d", i);
    RTrackWriteXYZ(info, base + ".from", places[i].from);
    RTrackWriteXYZ(info, base + ".to", places[i].to);
  }
}

// A timing or trigger line: its two points and its name.
void ReadCrossingLine(QInfo *info, const std::string &base, PCrossingLine *line) {
  // The line must exist already. Its points are replaced together through Set, so the placeholder
  // ends it was constructed with don't matter.
  info->GetString((base + ".name").c_str(), line->name, "");
  line->Set(RTrackReadXYZ(info, base + ".from"), RTrackReadXYZ(info, base + ".to"));
}

// Clears the bit as well as setting it, so loading again after a setting was turned off doesn't
// leave the old value behind.
void SetFlag(uint32_t &flags, uint32_t bit, bool on) {
  if (on)
    flags |= bit;
  else
    flags &= ~bit;
}

// The program's main settings, not the track's. They may not be there, in which case the default
// holds.
int MainInt(const char *path, int def) { return RCTX->info ? RCTX->info->GetInt(path, def) : def; }

// Absent main settings count as an empty string, so the track's own values are used then.
bool MainStringEmpty(const char *path) {
  return !RCTX->info || !*RCTX->info->GetStringTemp(path, "");
}

} // namespace

// --- Reading --------------------------------------------------------------------------

bool RTrack::LoadSpecial() {
  // The loaders below put new objects into the tables without deleting what was there, so the
  // tables have to be emptied before a second load. The settings object made here is kept in
  // specialSettings_ after the load and replaced by the next one.
  FreeTables();
  delete specialSettings_;
  std::string path = std::string(GetTrackDir()) + "/special.ini";
  QInfo *info = specialSettings_ = new QInfo(path.c_str());
  NoteReadProblem(info, "special.ini");

  endlessMin = RTrackReadXYZ(info, "endless.min");
  endlessMax = RTrackReadXYZ(info, "endless.max");
  endlessSize = endlessMax - endlessMin;

  QSplit words(info->GetStringTemp("gfx.lights", ""));
  for (int i = 0; i < START_LIGHTS; i++) {
    // A refused name is blanked in place, so the other lights keep their positions in the row.
    lights[i] = words.GetArg(i);
    if (!vkCheckDataName(lights[i].GetCString(), "RTrack:LoadSpecial() gfx.lights")) lights[i] = "";
  }
  SetFlag(flags, NIGHT, info->GetBool("gfx.night", false));

  // The order matters. LoadLines sets POINT_TO_POINT, which LoadSplines passes on before it reads
  // the curves, and it makes the start line that LoadSplines then moves. LoadSplines also updates
  // the track length, which LoadTrackCams needs for the keyframes' wrap and LoadLook for the pace
  // car.
  LoadPositions(info);
  LoadLines(info);
  LoadPacenotes();
  LoadLidar(info);
  trafficGrid_->Load((std::string(GetTrackDir()) + "/traffic.ini").c_str());
  // Traffic has its own reader, so its problem line is fetched and noted here; 0 means there was
  // none. A problem is recorded but doesn't stop the load.
  if (const int line = trafficGrid_->GetProblemLine())
    readProblems_.push_back({"traffic.ini", line});
  LoadSplines();
  LoadTrackCams(info);
  LoadWayPointsAndAudio(info);
  LoadLook(info);
  return true;
}

// A track without a pacenotes file still gets an empty object, so pacenotes_ isn't null after a
// load.
void RTrack::LoadPacenotes() {
  delete pacenotes_;
  pacenotes_ = new RPacenotes();
  const std::string path = std::string(GetTrackDir()) + "/pacenotes.ini";
  if (!QFileExists(path.c_str())) return;
  QInfo info(path.c_str());
  pacenotes_->Load(&info);
}

// SaveSpecial doesn't write the pacenotes; they are saved only through this call. Without a
// pacenotes object the file isn't opened.
void RTrack::SavePacenotes() {
  if (!pacenotes_) return;
  const std::string path = std::string(GetTrackDir()) + "/pacenotes.ini";
  QInfo info(path.c_str());
  pacenotes_->Save(&info);
}

// The scan is Z-up; the track is Y-up.
void RTrack::LoadLidar(QInfo *info) {
  // The old scan goes first, so a track without a scan file doesn't keep the one from an earlier
  // load.
  lidar_->Free();
  lidar_->SetTrackFolder(GetTrackDir());
  const std::string path = std::string(GetTrackDir()) + "/track.rld";
  if (QFileExists(path.c_str())) {
    if (!lidar_->RelocateRLD(path.c_str())) {
      qwarn("Can't load LIDAR data (%s)", path.c_str());
    } else {
      // The axes are swapped before the move further down, so lidar.translate is given in the
      // track's Y-up axes: its y raises the scan. The other order would turn that shift into a
      // sideways one.
      lidar_->SwapAxes();
      lidar_->Print("track lidar");
    }
  }
  const DVector3 shift = RTrackReadVector(info, "lidar.translate");
  shift.DbgPrint("Lidar.translate");
  if (shift.x != 0 || shift.y != 0 || shift.z != 0) lidar_->Move(shift.x, shift.y, shift.z);
}

void RTrack::LoadPositions(QInfo *info) {
  // The counts kept here are what SavePositions writes back, so entries that were cut off on
  // reading aren't written either.
  gridCount_ = ReadPlaces(info, "grid", gridPos_, MAX_GRID);
  pitCount_ = ReadPlaces(info, "pit", pitPos_, MAX_PIT);
  pitSide = info->GetInt("pit.side", 1);
}

void RTrack::LoadLines(QInfo *info) {
  DVector3 zero;
  // Each count is first limited to the table's size and then to the entries that were read whole,
  // so the loops below neither overrun the tables nor make lines from missing keys.
  timeLineCount_ = ReadCount(info, "timeline.count", MAX_TIMELINE);
  timeLineCount_ = ReadWhole(
      info, timeLineCount_, [](int i) { return Format("timeline.line%d", i); }, XYZ_ENDS);
  for (int i = 0; i < timeLineCount_; i++)
    ReadCrossingLine(info, Format("timeline.line%d", i),
                     timeLines_[i] = new PCrossingLine(zero, zero));
  triggerLineCount_ = ReadCount(info, "triggerline.count", MAX_TRIGGER);
  triggerLineCount_ = ReadWhole(
      info, triggerLineCount_, [](int i) { return Format("triggerline.line%d", i); }, XYZ_ENDS);
  for (int i = 0; i < triggerLineCount_; i++) {
    // The trigger line is filled through the same helper as a timing line; only the command is its
    // own and has to be set separately.
    RTriggerLine *line = triggerLines_[i] = new RTriggerLine(zero, zero);
    ReadCrossingLine(info, Format("triggerline.line%d", i), line);
    line->SetCommand(info->GetStringTemp(Format("triggerline.line%d", i, ".command").c_str(), ""));
  }
  SetFlag(flags, POINT_TO_POINT, info->GetInt("timeline.point_to_point", 0) != 0);
  // Pit lines have no count: all MAX_PITLINE objects are made whether the file has their keys or
  // not. SaveLines writes the same fixed number.
  for (int i = 0; i < MAX_PITLINE; i++) {
    pitLines_[i] = new PCrossingLine(RTrackReadVector(info, Format("pit.inout_line%d", i, ".from")),
                                     RTrackReadVector(info, Format("pit.inout_line%d", i, ".to")));
  }
  SetFlag(flags, AUTO_RETURN, info->GetInt("timeline.auto_return", 0) != 0);
}

void RTrack::LoadSplines() {
  std::string path = std::string(GetTrackDir()) + "/spline.ini";
  QInfo *info = new QInfo(path.c_str());
  // A missing file is only warned about. The load goes on with empty settings, and the start line
  // is then left as special.ini gave it if no spline line results.
  if (!info->FileExists())
    qwarn("No splines found for track '%s', has impact on AI/minimap etc.", name.GetCString());
  NoteReadProblem(info, "spline.ini");
  if (!(RCTX->debugSwitches & RDBG_NO_SPLINES)) {
    // The open or closed form is set before Load, and the closed one is set explicitly too,
    // because splineRep_ may still hold the open form from an earlier load.
    if (flags & POINT_TO_POINT)
      splineRep_.SetPointToPoint();
    else
      splineRep_.ClearPointToPoint();
    splineRep_.Load(info);
  }
  delete info;
  // Runs even when the debug switch skips the splines, so the length matches whatever splineRep_
  // holds now.
  UpdateTrackLength();

  // The start line runs across the first spline line, twice the road's
  // width beyond it on either side, whatever special.ini says of it.
  if (splineRep_.GetLineCount() > 0 && timeLineCount_ > 0) {
    const RSplineLine *first = splineRep_.GetLine(0);
    DVector3 d = first->cp1 - first->cp0;
    timeLines_[0]->Set(first->cp0 - d * 2, first->cp1 + d * 2);
  }
}

void RTrack::LoadTrackCams(QInfo *info) {
  static const char *const CAMERA_KEYS[] = {".pos", ".pos2", ".radius", ".dst"};
  // ReadCount isn't used, because here a count of 0 has a warning and a result of its own: at
  // least one view is always made, so that the director has something to select at the end.
  int n = info->GetInt("tcam.count", 0);
  if (n > 0)
    n = ReadWhole(
        info, n, [](int i) { return Format("tcam.cam%d", i); }, CAMERA_KEYS);
  if (n > MAX_TRACKCAM) {
    qwarn("Track contains too many trackcams (max=%d, count=%d)", int(MAX_TRACKCAM), n);
    n = MAX_TRACKCAM;
  } else if (n <= 0) {
    qwarn("Track contains no trackcams!");
    n = 1;
  }
  // The wrap length is fixed when the camera is constructed, so trackLength_ must be up to date by
  // now. Track and rail receive the cameras in the same order, which keeps their indices in step.
  for (int i = 0; i < n; i++) {
    RTrackCam *cam = new RTrackCam(trackLength_);
    AddTrackCam(cam);
    cameraRail_->AddCamera(cam->GetCamera());
    cam->Load(info, Format("tcam.cam%d", i).c_str());
  }
  director_->SelectCamera(cameraRail_, 0);
}

void RTrack::LoadWayPointsAndAudio(QInfo *info) {
  static const char *const WAYPOINT_KEYS[] = {".pos", ".posdir", ".left", ".right", ".lon"};
  static const char *const AUDIO_KEYS[] = {".sample", ".pos", ".radius"};
  // Unlike grid places and timing lines, an oversized table is reported here. The warning's two
  // numbers are the limit and then the count found, in the order ReadCount passes them.
  int n = ReadCount(info, "waypoint.count", MAX_WAYPOINT,
                    "Track contains too many waypoints (max=%d, count=%d)");
  n = ReadWhole(
      info, n, [](int i) { return Format("waypoint.wp%d", i); }, WAYPOINT_KEYS);
  for (int i = 0; i < n; i++) {
    RTrackWayPoint *wp = new RTrackWayPoint();
    wp->pos = RTrackReadVector(info, Format("waypoint.wp%d", i, ".pos"));
    wp->posdir = RTrackReadVector(info, Format("waypoint.wp%d", i, ".posdir"));
    wp->left = RTrackReadVector(info, Format("waypoint.wp%d", i, ".left"));
    wp->right = RTrackReadVector(info, Format("waypoint.wp%d", i, ".right"));
    wp->lon = info->GetFloat(Format("waypoint.wp%d", i, ".lon").c_str(), 0);
    AddWayPoint(wp);
  }
  n = ReadCount(info, "audio.count", MAX_AUDIO,
                "Track contains too many audio points (max=%d, count=%d)");
  n = ReadWhole(
      info, n, [](int i) { return Format("audio.source%d", i); }, AUDIO_KEYS);
  for (int i = 0; i < n; i++) {
    RTrackAudio *audio = new RTrackAudio();
    info->GetString(Format("audio.source%d", i, ".sample").c_str(), audio->sample, "");
    // The name and the found path are kept apart: the path is for playing, while
    // SaveCamsWayPointsAndAudio writes the name back, so a save doesn't tie the track to one
    // folder layout.
    audio->path = vkFindDataFile(audio->sample.GetCString(), GetTrackDir(), "data/audio");
    audio->pos = RTrackReadVector(info, Format("audio.source%d", i, ".pos"));
    // A source without a radius key gets 0 rather than the struct's 1, and RTrackAudio::Update
    // never lets a source of radius 0 be heard. The save uses the same default.
    audio->radius = info->GetFloat(Format("audio.source%d", i, ".radius").c_str(), 0);
    AddTrackAudio(audio);
  }
}

void RTrack::LoadLook(QInfo *info) {
  info->GetFloats("gfx.sky", 4, sky);
  look.rayleigh = info->GetFloat("gfx.fog.rayleigh", 0.0024f);
  look.mie = info->GetFloat("gfx.fog.mie", 0.00013f);
  look.sunIntensity = info->GetFloat("gfx.sun.intensity", 1);
  look.exposure = info->GetFloat("gfx.exposure", 1);
  look.exposureFactor = info->GetFloat("gfx.exposure_factor", 1);
  look.extinction = info->GetFloat("gfx.fog.extinction_factor", 1);
  LoadColorGrade(info);
  LoadWeather(info);
  std::string dir = GetTrackDir();
  // Only the "_dn.tga" image is looked for, but the path kept is the one without that ending. An
  // empty value means the track has no such map.
  look.trackEnvMap = QFileExists((dir + "/track_dn.tga").c_str()) ? (dir + "/track").c_str() : "";
  look.sunEnvMap = QFileExists((dir + "/sun_dn.tga").c_str()) ? (dir + "/sun").c_str() : "";
  look.showSplineEdge = info->GetBool("gfx.show_splineedge", false);
  splineEdge_->SetShow(look.showSplineEdge);
  LoadFogAndSun(info);
  shadowIntensity = info->GetFloat("gfx.shadows.intensity_projected", 0.3f);
  // The distance at which the pace car turns off, counted from the start: 2 laps of 5000 m with
  // the default 200 give 2 * 5000 - 200 = 9800. The laps come from the main settings, the 200 from
  // the track.
  int laps = MainInt("race.pace_car.laps", 1);
  RCTX->rules.paceCar[3] =
      float(laps) * trackLength_ - info->GetFloat("pacecar.turn_off_distance", 200);
}

void RTrack::LoadColorGrade(QInfo *info) {
  // Detach decides whether this was the last use of the texture; it is deleted only then. The
  // pointer and the name are cleared either way, so a failed load below leaves no grade instead of
  // the old one.
  if (colorGrade_ && colorGrade_->Detach()) delete colorGrade_;
  colorGrade_ = nullptr;
  look.colorGrade = "";
  const char *name = info->GetStringTemp("gfx.colorgrade", "colorgrade_default.tga");
  std::string path;
  // The name is checked before it is joined to the track's folder. A refused name leaves path
  // without a file, and the next test then picks the default.
  if (vkCheckDataName(name, "RTrack:LoadSpecial() gfx.colorgrade"))
    path = std::string(GetTrackDir()) + "/" + name;
  if (!QFileExists(path.c_str())) path = DEFAULT_COLOR_GRADE;
  QImage *image = new QImage(path.c_str());
  // The 16 maps lie side by side, 16 * 16 = 256 pixels wide and 16 high, and become the layers of
  // one 3-D texture. Another size would cut the maps in the wrong places. The default is not
  // measured again after a refusal, only tested with IsOK.
  if (image->GetWidth() != 256 || image->GetHeight() != 16) {
    qerr("Colorgrade texture (%s) must be 256x16 (16 maps of 16x16) - refusing map", path.c_str());
    delete image;
    path = DEFAULT_COLOR_GRADE;
    image = new QImage(path.c_str());
  }
  if (image->IsOK()) {
    look.colorGrade = path.c_str();
    colorGrade_ = new DTexture3D(image);
  }
  // The image is deleted as soon as the texture is made, so DTexture3D must not go on using it
  // after its constructor.
  delete image;
}

void RTrack::LoadWeather(QInfo *info) {
  qstring curve;
  info->GetString("env.rain_curve", curve, "");
  look.rain = info->GetFloat("env.rain", 0);
  look.snow = info->GetFloat("env.snow", 0);
  // Snow wins: with rain 0.5 and snow 0.2 the result is rain 0 and snow 0.2. The rain curve is
  // still read in that case.
  if (look.rain > 0 && look.snow > 0) {
    qwarn("Both env.rain and env.snow in the track's special.ini are non-zero - we can only do "
          "one at a time, ignoring rain");
    look.rain = 0;
  }
  look.rainCurve = "";
  // An absent curve is normal, so it is sorted out before the name check, which is left for names
  // that were really given.
  if (!curve.IsEmpty() &&
      vkCheckDataName(curve.GetCString(), "RTrack:LoadSpecial() env.rain_curve")) {
    look.rainCurve = (std::string(GetTrackDir()) + "/" + curve.GetCString()).c_str();
    qmsg("Rain curve: %s\n", look.rainCurve.GetCString());
  }
  look.thunder = info->GetFloat("env.thunder", 0);
  look.clouds = info->GetFloat("env.clouds", 1);
  look.cloudHeight = info->GetFloat("env.cloudheight", 20000);
  look.sunny = info->GetFloat("env.sunny", 1);
  QSplit speed(info->GetStringTemp("env.cloudspeed", ""), " \t,");
  // At most two speeds are used and the rest of the pair is zeroed. "3 5 7" gives a count of 2
  // with 3 and 5; "4" gives a count of 1 with 4 and 0. The count lets a reader tell a missing
  // speed from a written 0.
  look.cloudSpeedCount = speed.GetCount() < 2 ? speed.GetCount() : 2;
  for (int i = 0; i < 2; i++)
    look.cloudSpeed[i] = i < look.cloudSpeedCount ? float(speed.GetFloat(i)) : 0;
}

void RTrack::LoadFogAndSun(QInfo *info) {
  WorldFog &fog = look.fog;
  fog.density = info->GetFloat("gfx.fog.density", 0.001f);
  fog.start = info->GetFloat("gfx.fog.start", 10);
  fog.end = info->GetFloat("gfx.fog.end", 100);
  static const float BLACK[4] = {0, 0, 0, 1};
  info->GetFloats("gfx.fog.color", 4, fog.color, BLACK);
  // The file stores a small index, not the OpenGL value: 0 is GL_EXP, 1 is GL_EXP2 and 2 is
  // GL_LINEAR. The order is part of the file format. In OpenGL the density serves the first two
  // modes, start and end the linear one.
  static const int MODES[3] = {GL_EXP, GL_EXP2, GL_LINEAR};
  int mode = info->GetInt("gfx.fog.mode", 0);
  if (mode < 0 || mode > 2) {
    qwarn("Track special.ini: gfx.fog.mode out of range 0..2");
    mode = 0;
  }
  fog.mode = MODES[mode];

  look.sunEnabled = info->GetBool("gfx.sun.enable", true);
  look.sunPlaced = info->PathExists("gfx.sun");
  look.sunPosition.Set(1000, 450, 400);
  // The colours are zeroed before anything is read, so a track without its own sun doesn't keep
  // those of an earlier load.
  for (float *c : {look.sunAmbient, look.sunDiffuse, look.sunSpecular})
    for (int i = 0; i < 4; i++) c[i] = 0;
  if (look.sunPlaced) {
    look.sunPosition = RTrackReadVector(info, "gfx.sun");
    // A time of day in the main settings overrides the track's sun colours: they stay 0, while the
    // position is still taken from the track.
    if (MainStringEmpty("fx.sun.time_of_day")) {
      info->GetFloats("gfx.sun.ambient", 4, look.sunAmbient);
      info->GetFloats("gfx.sun.diffuse", 4, look.sunDiffuse);
      info->GetFloats("gfx.sun.specular", 4, look.sunSpecular);
    }
  }
  info->GetString("gfx.time", look.time, "");
}

// --- Writing --------------------------------------------------------------------------

bool RTrack::SaveSpecial() {
  // The files are all filled in memory-side objects first and written by one call at the end,
  // whose result is the result of the save.
  RTrackFiles files(GetTrackDir());
  SaveSpecial(&files);
  return files.Write();
}

void RTrack::SaveSpecial(RTrackFiles *files) {
  // In the order they are written: the traffic first, the splines last.
  trafficGrid_->Save(files->Get("traffic.ini"));
  QInfo *info = files->Get("special.ini");
  RTrackWriteXYZ(info, "endless.min", endlessMin);
  RTrackWriteXYZ(info, "endless.max", endlessMax);
  SavePositions(info);
  SaveLines(info);
  SaveCamsWayPointsAndAudio(info);
  // Of the values LoadLook reads, only the sky is written here. A look setting that becomes
  // editable needs a line of its own in this method.
  info->SetFloatsUnlessZero("gfx.sky", 4, sky);
  info->SetIntUnlessDefault("gfx.night", (flags & NIGHT) ? 1 : 0, 0);
  splineRep_.Save(files->Get("spline.ini"));
}

void RTrack::SavePositions(QInfo *info) {
  WritePlaces(info, "grid", gridPos_, gridCount_);
  WritePlaces(info, "pit", pitPos_, pitCount_);
  // The default must equal the one in LoadPositions, or a side that is left out of the file would
  // read back as another.
  info->SetIntUnlessDefault("pit.side", pitSide, 1);
}

void RTrack::SaveLines(QInfo *info) {
  info->SetIntUnlessDefault("timeline.count", timeLineCount_, 0);
  for (int i = 0; i < timeLineCount_; i++) {
    RTrackWriteXYZ(info, Format("timeline.line%d", i, ".from"), timeLines_[i]->a);
    RTrackWriteXYZ(info, Format("timeline.line%d", i, ".to"), timeLines_[i]->b);
  }
  info->SetIntUnlessDefault("timeline.point_to_point", (flags & POINT_TO_POINT) ? 1 : 0, 0);
  info->SetIntUnlessDefault("timeline.auto_return", (flags & AUTO_RETURN) ? 1 : 0, 0);
  info->SetIntUnlessDefault("triggerline.count", triggerLineCount_, 0);
  for (int i = 0; i < triggerLineCount_; i++) {
    RTrackWriteXYZ(info, Format("triggerline.line%d", i, ".from"), triggerLines_[i]->a);
    RTrackWriteXYZ(info, Format("triggerline.line%d", i, ".to"), triggerLines_[i]->b);
    info->SetString(Format("triggerline.line%d", i, ".command").c_str(),
                    triggerLines_[i]->GetCommand());
  }
  // Without loaded pit lines the pointers may be null; zero points are written then, so the keys
  // exist for every line.
  for (int i = 0; i < MAX_PITLINE; i++) {
    DVector3 zero;
    RTrackWriteVector(info, Format("pit.inout_line%d", i, ".from"),
                      pitLines_[i] ? pitLines_[i]->a : zero);
    RTrackWriteVector(info, Format("pit.inout_line%d", i, ".to"),
                      pitLines_[i] ? pitLines_[i]->b : zero);
  }
}

void RTrack::SaveCamsWayPointsAndAudio(QInfo *info) {
  // This count is written even when it is 0, unlike the other tables' counts.
  info->SetInt("tcam.count", trackCamCount_);
  for (int i = 0; i < trackCamCount_; i++)
    trackCams_[i]->Save(info, Format("tcam.cam%d", i).c_str());
  info->SetIntUnlessDefault("waypoint.count", wayPointCount_, 0);
  for (int i = 0; i < wayPointCount_; i++) {
    const RTrackWayPoint *wp = wayPoints_[i];
    RTrackWriteVector(info, Format("waypoint.wp%d", i, ".pos"), wp->pos);
    RTrackWriteVector(info, Format("waypoint.wp%d", i, ".posdir"), wp->posdir);
    RTrackWriteVector(info, Format("waypoint.wp%d", i, ".left"), wp->left);
    RTrackWriteVector(info, Format("waypoint.wp%d", i, ".right"), wp->right);
    // The lon and radius defaults of 0 match those in LoadWayPointsAndAudio, so a value left out
    // here reads back unchanged.
    info->SetFloatUnlessDefault(Format("waypoint.wp%d", i, ".lon").c_str(), wp->lon, 0);
  }
  info->SetIntUnlessDefault("audio.count", trackAudioCount_, 0);
  for (int i = 0; i < trackAudioCount_; i++) {
    const RTrackAudio *audio = trackAudio_[i];
    RTrackWriteVector(info, Format("audio.source%d", i, ".pos"), audio->pos);
    info->SetString(Format("audio.source%d", i, ".sample").c_str(), audio->sample);
    info->SetFloatUnlessDefault(Format("audio.source%d", i, ".radius").c_str(), audio->radius, 0);
  }
}
