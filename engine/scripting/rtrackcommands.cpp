// The track family of console commands. What a step reads (the track, the
// spline lines and the surface tree built on them, the wheels' surfaces, the
// movable objects) changes only under the step lock.
#include "engine/scripting/rtrackcommands.h"

#include "engine/car/rcar.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rghostcommands.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/track/rlidar.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dgeodeoptimize.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <memory>
#include <string>

namespace {

constexpr int OPTIMIZE_FILE = 13, TRACK_NAME = 11, SPLINE_MOVE_VALUE = 12,
              SPLINE_SQUEEZE_VALUE = 15, SPLINE_SPACE_VALUE = 13, LIDAR_MOVE_VALUE = 12,
              ANICMD_TEXT = 7;

float lidarTotal[3] = {0, 0, 0}; // every "lidar move" since start, only shown

// A failed load: in the log and on the console.
void LoadFailed(const std::string &text) {
  qerr("%s", text.c_str());
  vkConsolePrintf("%s\n", text.c_str());
}

bool Replace(const char *name) {
  RScriptingSession &h = vkScriptingSession();
  return h.ReplaceTrack(name);
}

// The spline lines changed: their triangles and edge curves, then the
// surface tree that the wheels' queries walk. Under the step lock.
void SplinesChanged(RTrack *track) {
  RSplineRep *splines = track->GetSplineRep();
  splines->BuildTriangles();
  splines->CheckClosure();
  if (auto *vrml = dynamic_cast<RTrackVRML *>(track)) vrml->CreateSurfaceTree();
}

bool LidarMove(const char *line, int axis) {
  RTrack *track = vkGetTrack();
  RLidar *lidar = track ? track->GetLidar() : nullptr;
  if (!lidar) return true;
  const float v = vkCommandFloat(line, LIDAR_MOVE_VALUE);
  float d[3] = {0, 0, 0};
  d[axis] = v;
  lidarTotal[axis] += v;
  lidar->Move(d[0], d[1], d[2]);
  vkConsolePrintf("Total Lidar move: %f, %f, %f\n", double(lidarTotal[0]), double(lidarTotal[1]),
                  double(lidarTotal[2]));
  return true;
}

} // namespace

bool CmdOptimizeDof(const char *line) {
  const char *path = vkCommandRest(line, OPTIMIZE_FILE);
  auto in = std::make_unique<QFile>(path, QFile::READ);
  if (!in->IsOpen()) {
    vkConsolePrintf("Could not open '%s'\n", path);
    return true;
  }
  // The file's data only: nothing is drawn, so no texture is loaded.
  DGeodeData model(path);
  // A file cut short reads as far as it goes: written back, the rest would be lost.
  if (!model.ImportDOF(in.get()) || model.IsIncomplete()) {
    vkConsolePrintf("Could not import '%s'\n", path);
    return true;
  }
  const DGeodeOptimizeCounts n = DGeodeOptimizeCounted(&model);
  char report[160];
  snprintf(report, sizeof report,
           "%d indices equalized, %d vertices, %d bursts and %d materials removed.", n.merged,
           n.packed, n.bursts, n.materials);
  vkConsolePrintf("%s\n", report);
  in.reset();
  // An optimal file keeps its bytes.
  if (n.Any() && !model.ReplaceDOFFile(path)) vkConsolePrintf("Could not write '%s'\n", path);
  return true;
}

bool CmdReloadTrack(const char *) {
  RTrack *track = vkGetTrack();
  if (!track) return true;
  const std::string name = track->GetName();
  if (!Replace(name.c_str())) LoadFailed("'reload track' failed for track '" + name + "'");
  return true;
}

bool CmdTrackLoad(const char *line) {
  const char *name = vkCommandRest(line, TRACK_NAME);
  // The name becomes a folder under data/tracks, where the load also writes
  // its collision cache.
  if (!vkIsGhostName(name)) {
    vkConsolePrintf("** Track name '%.40s' refused: it must be a plain folder name.\n", name);
    return true;
  }
  RTrack *track = vkGetTrack();
  const std::string old = track ? track->GetName() : "";
  if (Replace(name)) return true;
  LoadFailed(std::string("'track load' failed for track '") + name + "'");
  if (!Replace(old.c_str()))
    LoadFailed("Reloading old track didn't work - we're probably about to crash");
  return true;
}

bool CmdSplineMove(const char *line) {
  const float v = vkCommandFloat(line, SPLINE_MOVE_VALUE);
  RStepLock lock; // the wheels' surfaces and the road they stand on
  RCar *car = RCTX->GetFocusCar();
  if (!car) {
    vkConsolePrintf("No focus car.\n");
    return true;
  }
  // Two triangles a line, so the triangle under the wheel names its line.
  const RSurfaceInfo *surface = car->wheelCount > 0 ? &car->wheel[0]->surfaceInfo : nullptr;
  const int s =
      surface && (surface->flags & RSurfaceInfo::SPLINE_HIT) ? surface->triangleIndex : -1;
  RTrack *track = vkGetTrack();
  RSplineRep *splines = track ? track->GetSplineRep() : nullptr;
  if (s < 0 || !splines || s / 2 >= splines->GetLineCount()) {
    vkConsolePrintf("No current spline.\n");
    return true;
  }
  RSplineLine *moved = splines->GetLine(s / 2);
  moved->cp0.y += v;
  moved->cp1.y += v;
  SplinesChanged(track);
  vkConsolePrintf("Spline %d moved %.2f\n", s, double(v));
  return true;
}

bool CmdSplineSave(const char *) {
  RTrack *track = vkGetTrack();
  if (!track) return true;
  const std::string path = std::string(track->GetTrackDir()) + "/spline.ini";
  QInfo info(path.c_str());
  track->GetSplineRep()->Save(&info);
  // Saying it was saved when it was not would lose the edits unnoticed.
  vkConsolePrintf(info.Write() ? "Splines saved.\n" : "** Splines NOT saved.\n");
  return true;
}

bool CmdSplineSqueeze(const char *line) {
  const float v = vkCommandFloat(line, SPLINE_SQUEEZE_VALUE);
  vkConsolePrintf("Squeezing spline by %.2f\n", double(v));
  RTrack *track = vkGetTrack();
  if (!track) return true;
  RStepLock lock;
  track->GetSplineRep()->SmoothHeights(v);
  if (auto *vrml = dynamic_cast<RTrackVRML *>(track)) vrml->CreateSurfaceTree();
  return true;
}

bool CmdSplineSpace(const char *line) {
  const float v = vkCommandFloat(line, SPLINE_SPACE_VALUE);
  vkConsolePrintf("Spacing spline by %.2f (see output file, but where?)\n", double(v));
  if (RTrack *track = vkGetTrack()) track->GetSplineRep()->ExportDebug(v);
  return true;
}

bool CmdLidarMoveX(const char *line) { return LidarMove(line, 0); }
bool CmdLidarMoveY(const char *line) { return LidarMove(line, 1); }
bool CmdLidarMoveZ(const char *line) { return LidarMove(line, 2); }

bool CmdLidarConvert(const char *) {
  RTrack *track = vkGetTrack();
  RLidar *lidar = track ? track->GetLidar() : nullptr;
  if (!lidar) return true;
  vkConsolePrintf("Converting Lidar...\n");
  // Each step reads the file the one before wrote: after a failure the next
  // would take an older file for the new one.
  if (lidar->ConvertXYZ() && lidar->RelocatePoints()) lidar->LoadRelocated();
  return true;
}

bool CmdAnicmd(const char *line) {
  RTrack *track = vkGetTrack();
  RMovableBodyList *movables = track ? track->GetMovables() : nullptr;
  if (!movables) return true;
  RStepLock lock; // the step moves them
  movables->Command(vkCommandRest(line, ANICMD_TEXT));
  return true;
}
