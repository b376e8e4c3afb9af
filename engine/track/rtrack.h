// The loaded track: its identity from track.ini, its folder
// "data/tracks/<name>" and optional archive track.ar, and the tables that the
// race, the cars, the cameras and the editor work with (timing, trigger and
// pit lines, grid and pit places, track cameras, waypoints, sound sources),
// with the spline lines and the best-lap table that hang off it.
//
// Load reads track.ini, bestlaps.ini and then special.ini with spline.ini
// (LoadSpecial, rtrackextras.cpp); Save writes special.ini and spline.ini
// back (track.ini is never written). special.ini and bestlaps.ini stay open
// while the track lives. The base class is flat ground; the engine's track
// class adds the geometry on top of it.
//
// What special.ini says of the look and the weather is kept in `look` for
// the parts that show it (the world scene, the environment, the sun, the
// renderer): they sit above the track and take the values when the track is
// handed to them.
//
// Index: tables and services (rtrack.cpp), special.ini (rtrackextras.cpp),
// debug painting (rtrackpaint.cpp).
#pragma once

#include "engine/track/rbestlaps.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackaudio.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"
#include "world/scene/worldenvironment.h"

#include <cstdint>
#include <string>
#include <vector>

class DGeode;
class DRail;
class DDirector_Track;
class DTexture3D;
class PCrossingLine;
class QArchive;
class QInfo;
class RLidar;
class RPacenotes;
class RMovableBodyList;
class RTrackCam;
class RTrackFiles;
class RMiniMap;
class RTriggerLine;
class RTrafficGrid;
class RDrawSplineEdge;
class RBestLine;
class RSurfaceType;
struct RSurfaceInfo;

// A file of the track its load could read only in part, and where.
struct RTrackReadProblem {
  std::string file; // "special.ini"
  int32_t line;
};

// A place on the grid or in the pits: where the car stands, and a point in
// the direction it faces.
struct RTrackPosition {
  DVector3 from, to;
};

// The track's own waypoints (the traffic waypoints are another table).
struct RTrackWayPoint {
  enum { MARKED = 0x1 };
  int32_t flags = 0;
  DVector3 pos, posdir, left, right;
  float lon = 0;
};

// special.ini's look and weather.
struct RTrackLook {
  // The world scene's atmosphere.
  float rayleigh = 0.0024f, mie = 0.00013f, sunIntensity = 1;
  float exposure = 1, exposureFactor = 1, extinction = 1;
  WorldFog fog;
  // The environment's weather. The rain curve is a path in the track folder
  // (empty: none); cloud speed holds cloudSpeedCount components, the
  // environment's current speed stands for the others.
  qstring rainCurve;
  float rain = 0, snow = 0, thunder = 0;
  float clouds = 1, cloudHeight = 20000, sunny = 1;
  float cloudSpeed[2] = {0, 0};
  int cloudSpeedCount = 0;
  // The sun: placed when special.ini has gfx.sun; its colours only then and
  // without a time of day from the main settings.
  bool sunEnabled = true, sunPlaced = false;
  DVector3 sunPosition{1000, 450, 400};
  float sunAmbient[4] = {0, 0, 0, 0}, sunDiffuse[4] = {0, 0, 0, 0}, sunSpecular[4] = {0, 0, 0, 0};
  qstring time; // HHMM
  // The renderer: the colour-grade image used, and the base names of the
  // track's environment cube maps ("<folder>/track", "<folder>/sun"; empty: none).
  qstring colorGrade;
  qstring trackEnvMap, sunEnvMap;
  bool showSplineEdge = false;
};

class RTrack {
public:
  enum { MAX_TIMELINE = 50, MAX_TRIGGER = 100, MAX_PITLINE = 4, MAX_GRID = 50, MAX_PIT = 50 };
  enum { MAX_TRACKCAM = 200, MAX_WAYPOINT = 400, MAX_AUDIO = 100, MAX_SURFACE = 50 };
  enum { POINT_TO_POINT = 0x2, AUTO_RETURN = 0x8, NIGHT = 0x10 };  // flags
  enum { PIT_IN, PIT_IN_SPEEDLIMIT, PIT_OUT_SPEEDLIMIT, PIT_OUT }; // pit lines
  enum { START_LIGHTS = 3 };
  static const char *const MIN_VERSION; // "090"

  RTrack();
  virtual ~RTrack();
  RTrack(const RTrack &) = delete;
  RTrack &operator=(const RTrack &) = delete;

  // Flat ground: the hit point is the position at height 0.
  virtual void GetSurfaceInfo(const DVector3 &position, const DVector3 &direction,
                              RSurfaceInfo *info);
  virtual bool CollisionOBB(void *a, void *b, void *c);
  virtual bool Load();
  virtual bool Save(); // special.ini and spline.ini; false when one can't be written
  // What a save writes, in memory: special.ini with traffic.ini and
  // spline.ini here, geometry.ini too in the engine's track class.
  virtual void SaveFiles(RTrackFiles *files) { SaveSpecial(files); }
  // Puts what SaveFiles made on disk; false when a file can't be written.
  virtual bool WriteFiles(RTrackFiles *files);
  virtual void Update() {}
  virtual void Paint() {}

  // The folder name; a name that would lead out of data/tracks is refused
  // with an error and leaves the name empty.
  void SetName(const char *folderName);
  const char *GetName() const { return folderName.GetCString(); }
  const char *GetTrackDir() const { return trackDir.GetCString(); }

  bool LoadSpecial();
  bool SaveSpecial();
  void SaveSpecial(RTrackFiles *files);
  // The files the last load could read only in part: in them a table holds
  // only the entries read whole.
  const std::vector<RTrackReadProblem> &GetReadProblems() const { return readProblems_; }

  PCrossingLine *GetTimeLine(int32_t i) const; // null, with a warning, out of range
  int32_t GetFinishLine() const;               // the last timeline point-to-point, else 0
  PCrossingLine *GetPitLine(int32_t i) const { return pitLines_[i]; }
  RTriggerLine *GetTriggerLine(int32_t i) const { return triggerLines_[i]; }
  const RTrackPosition &GetGridPos(int32_t i) const { return gridPos_[i]; }
  const RTrackPosition &GetPitPos(int32_t i) const { return pitPos_[i]; }
  int32_t GetTimeLineCount() const { return timeLineCount_; }
  int32_t GetTriggerLineCount() const { return triggerLineCount_; }
  int32_t GetGridCount() const { return gridCount_; }
  int32_t GetPitCount() const { return pitCount_; }
  int32_t GetTrackCamCount() const { return trackCamCount_; }
  int32_t GetWayPointCount() const { return wayPointCount_; }
  int32_t GetTrackAudioCount() const { return trackAudioCount_; }
  RSplineRep *GetSplineRep() { return &splineRep_; }
  RTrackCam *GetTrackCam(int32_t i) const { return trackCams_[i]; }
  RTrackWayPoint *GetWayPoint(int32_t i) const { return wayPoints_[i]; }
  RTrackAudio *GetTrackAudio(int32_t i) const { return trackAudio_[i]; }
  bool AddTrackCam(RTrackCam *cam);       // owned from then on; false when full
  bool AddTrackAudio(RTrackAudio *audio); // owned from then on; false when full
  bool AddWayPoint(RTrackWayPoint *wp);   // owned from then on; false when full
  // The editor's declarations, made under the step lock (a step reads the
  // lines). A place or timeline at index count is appended; beyond it, or
  // past the table, nothing changes and the answer is false.
  bool SetGridPos(int32_t i, const RTrackPosition &p);
  bool SetPitPos(int32_t i, const RTrackPosition &p);
  bool SetTimeLine(int32_t i, const DVector3 &from, const DVector3 &to); // a new line
  bool SetPitLine(int32_t i, const DVector3 &from, const DVector3 &to);
  bool AddTriggerLine(RTriggerLine *line); // owned from then on; false when full
  bool IsEndless() const;
  // Once a frame: each sound source heard from the camera, louder towards
  // its centre (rtrackaudio.cpp).
  void UpdateTrackAudio(const DVector3 &cameraOrigin);
  // Every sound source without an output gets one (RTrackAudio::OpenOutput).
  void OpenSoundOutputs();
  bool GetSplinePosition(float distance, DVector3 *position, DVector3 *direction, float lateral);
  float GetTrackLength() const { return trackLength_; }
  void UpdateTrackLength() { trackLength_ = splineRep_.GetLength(); }
  // Every trigger line crossed by the step from previous to current runs its command.
  void CheckTriggerLines(const DVector3 &previous, const DVector3 &current);
  void SaveBestLaps();
  RBestLaps *GetBestLaps() { return &bestLaps_; }
  // The movable objects the geometry adds (owned); ResetObjects puts them
  // back where they started.
  RMovableBodyList *GetMovables() const { return movables_; }
  void ResetObjects();

  // Surface types from special.ini's "surfaces" tree, attached to the
  // materials of the track's models whose names match their patterns
  // (rsurfacetypes.cpp). False when a type name was not recognised.
  bool LoadSurfaceTypes();
  void ApplySurfaceType(RSurfaceType *surface, const char *pattern);
  int32_t GetSurfaceTypeCount() const { return surfaceTypeCount_; }
  RSurfaceType *GetSurfaceType(int32_t i) const { return surfaceTypes_[i]; }
  // The models of the track's geometry (none for flat ground).
  virtual int32_t GetNodeCount() const { return 0; }
  virtual DGeode *GetNodeModel(int32_t) const { return nullptr; }
  QInfo *GetSpecialSettings() const { return specialSettings_; }
  QArchive *GetArchive() const { return archive_; }
  DRail *GetCameraRail() const { return cameraRail_; }
  DDirector_Track *GetDirector() const { return director_; }
  DTexture3D *GetColorGradeTexture() const { return colorGrade_; }

  // Debug painting of the track's lines and places (rtrackpaint.cpp).
  int32_t PaintSplines(const int32_t *selected, int32_t selectedCount, bool colorByGrip);
  void PaintTimeLines();
  void PaintTriggerLines();
  void PaintTrackCams();
  void PaintCamCubes(int32_t cam);
  void PaintWayPoints();
  void PaintSplineCorners();
  void PaintTrackAudio();
  void PaintPositions(); // grid and pit places, pit lines
  void PaintCollision(); // every body of the Newton world, its polygons outlined
  void PaintLidar();
  RLidar *GetLidar() const { return lidar_; }
  // The scene's mini-map of this track; made and drawn by the geometry's load.
  RMiniMap *GetMiniMap() const { return miniMap_; }
  // pacenotes.ini of the track folder; a new empty set without the file.
  void LoadPacenotes();
  void SavePacenotes();
  RPacenotes *GetPacenotes() const { return pacenotes_; }
  // The traffic waypoints and cars of traffic.ini (owned; always there).
  RTrafficGrid *GetTrafficGrid() const { return trafficGrid_; }
  // The road edges' strips (owned; shown by gfx.show_splineedge).
  RDrawSplineEdge *GetSplineEdge() const { return splineEdge_; }
  // The ideal line's strip (owned; shown by the main setting gfx.show_bestline).
  RBestLine *GetBestLine() const { return bestLine_; }

  // ---- fields, in their order ----
  qstring name, creator, length, type, file;
  qstring folderName, trackDir;
  int32_t racingClass = 0;
  qstring version, id;
  // Called while a host loads the track; false cancels.
  bool (*loadProgress)(int32_t done, int32_t total, const char *text) = nullptr;
  int32_t preview = 0;
  uint32_t flags = 0;
  DVector3 endlessMin, endlessMax, endlessSize;
  int32_t pitSide = 1;
  qstring lights[START_LIGHTS]; // start-light model names
  float sky[4] = {0, 0, 0, 0};
  float shadowIntensity = 1.0f; // projected shadows
  int32_t skin = 0;
  RTrackLook look;

protected:
  PCrossingLine *timeLines_[MAX_TIMELINE] = {};
  int32_t timeLineCount_ = 0;
  RTriggerLine *triggerLines_[MAX_TRIGGER] = {};
  int32_t triggerLineCount_ = 0;
  PCrossingLine *pitLines_[MAX_PITLINE] = {};
  RBestLaps bestLaps_;
  QInfo *bestLapsSettings_ = nullptr;
  RTrackPosition gridPos_[MAX_GRID] = {};
  int32_t gridCount_ = 0;
  RTrackPosition pitPos_[MAX_PIT] = {};
  int32_t pitCount_ = 0;
  RTrackCam *trackCams_[MAX_TRACKCAM] = {};
  int32_t trackCamCount_ = 0;
  DRail *cameraRail_ = nullptr;
  DDirector_Track *director_ = nullptr;
  RTrackWayPoint *wayPoints_[MAX_WAYPOINT] = {};
  int32_t wayPointCount_ = 0;
  RTrackAudio *trackAudio_[MAX_AUDIO] = {};
  int32_t trackAudioCount_ = 0;
  RSplineRep splineRep_;
  float trackLength_ = 0;
  QInfo *specialSettings_ = nullptr;
  QArchive *archive_ = nullptr;
  DTexture3D *colorGrade_ = nullptr;
  RSurfaceType *surfaceTypes_[MAX_SURFACE] = {};
  int32_t surfaceTypeCount_ = 0;
  RLidar *lidar_ = nullptr; // owned; "track.rld", turned Y-up when the track loads
  RMovableBodyList *movables_ = nullptr;
  RMiniMap *miniMap_ = nullptr;           // owned
  RPacenotes *pacenotes_ = nullptr;       // owned
  RTrafficGrid *trafficGrid_ = nullptr;   // owned
  RDrawSplineEdge *splineEdge_ = nullptr; // owned
  RBestLine *bestLine_ = nullptr;         // owned
  std::vector<RTrackReadProblem> readProblems_;

  // The file's problem, if it has one, replaces what an earlier read noted.
  void NoteReadProblem(const QInfo *info, const char *file);

private:
  void FreeSurfaceTypes();
  void ReadTrackIni(QInfo *info);
  void FreeTables();
  void NewCameraRail();
  void LoadPositions(QInfo *info);
  void LoadLines(QInfo *info);
  void LoadSplines();
  void LoadTrackCams(QInfo *info);
  void LoadWayPointsAndAudio(QInfo *info);
  void LoadLook(QInfo *info);
  void LoadLidar(QInfo *info);
  void LoadColorGrade(QInfo *info);
  void LoadWeather(QInfo *info);
  void LoadFogAndSun(QInfo *info);
  void SavePositions(QInfo *info);
  void SaveLines(QInfo *info);
  void SaveCamsWayPointsAndAudio(QInfo *info);
};
