// The scene of a session: the table of cars taking part (at most 50, packed
// from 0, the car at position i has index i), the focus car the cameras
// follow, the pace car, each car's fuel at the start of its lap, and the
// schedules of the step's sub-rates. The manager makes the one scene at Init
// and deletes it at teardown; the parts below reach it through the scene
// hooks of RCTX.
//
//   per 1 ms step (the thread that steps):  StepCars, StepAI, StepReplay
//   per frame (main thread):                 PostStep (cars), Update
//   on events (main thread, between steps):  AddCar, RemoveCar, crossings,
//                                            ResetRace, Reset
//
// Index: construction, the car table and focus (rscene.cpp); the step, the
// sub-rates, crossings and the frame (rscenestep.cpp); camera modes, the
// focus operations and the camera origin (rscenecams.cpp); the frame paint
// and its overlays (rscenepaint.cpp); the texture mirror, the live
// environment map and the debug drawings (rscenepasses.cpp).
#pragma once

#include <cstdint>

class DCamera;
class DCamera_Heli;
class DDirector;
class DDirectorGoodShot;
class DRail;
class DVector3;
class PSystem;
class RAudioProducer;
class RCar;
class RDirectorCamera;
class REditorUtilities;
class RGhost;
class RManager;
class RSMD;
class RViews;

class RScene {
public:
  enum { MAX_CARS = 50 };
  enum { ADD_KEEP_FOCUS = 0x1 };                  // AddCar flags: the focus stays where it is
  enum { STEP_CARS_ONLY = 0x1 };                  // StepCars mode: the cars' steps, nothing else
  enum { FOCUS_FRONT_CAR = 0x1 };                 // options: camera.focus_front_car
  static constexpr float NEAR_CAR_DISTANCE = 100; // m: the car ahead and the car following

  // Reads fx.interval, replay.interval, camera.focus_front_car; serves the
  // manager that makes it.
  explicit RScene(RManager &manager);
  ~RScene();
  RScene(const RScene &) = delete;
  RScene &operator=(const RScene &) = delete;

  void Reset(); // no cars, no focus, camera mode 4, schedules from now
  void ClearCars();

  // The car table. AddCar takes the car (false when full: the caller keeps
  // it); RemoveCar deletes it.
  bool AddCar(RCar *car, int flags = 0);
  bool RemoveCar(RCar *car);
  void RemoveCarsOfClient(int clientId);
  int GetCarCount() const { return carCount; }
  RCar *GetCar(int index) const { return index >= 0 && index < carCount ? cars[index] : nullptr; }
  int GetCarIndex(const RCar *car) const; // -1 when not in the table
  RCar *FindCarByID(int objectID) const;
  RCar *FindCarByClientID(int clientId) const;
  RCar *GetLocalCar() const; // the first car that is not a network car
  RCar *GetTrafficCar(int n) const;
  int CountNetworkCars() const;
  float GetCarRadius(int index) const {
    return index >= 0 && index < MAX_CARS ? carRadius[index] : 0;
  }
  float GetLapStartFuel(RCar *car) const;
  void ResetLapStartFuel();
  // The views painted for every car, from data/gui/globalviews.ini; the
  // painter gives them the focus car.
  void LoadGlobalViews();
  RViews *globalViews = nullptr;
  RCar *GetPaceCar() const { return paceCar; }
  void SetPaceCar(RCar *car) { paceCar = car; }
  void SafetyBad();

  // Focus and cameras (rscenecams.cpp). Camera modes: CAM_CAR the focus
  // car's cameras, CAM_TRACK the track's, CAM_HELI the helicopter,
  // CAM_DIRECTOR the TV director, CAM_NONE a black frame.
  enum { CAM_CAR, CAM_TRACK, CAM_HELI, CAM_DIRECTOR, CAM_NONE, CAM_MODES };
  RCar *GetFocusCar() const { return focusCar; }
  void SetFocusCar(RCar *car); // null or one of the cars
  void SelectCamera(int index);
  int GetCameraIndex() const { return camIndex; }
  // returnMode -1: the mode itself; shotLength goes to the car camera.
  void SetCamMode(int mode, int returnMode, float shotLength);
  int GetCamMode() const { return camMode; }
  int GetReturnCamMode() const { return returnCamMode; }
  void NextCamMode();
  void RefreshCamMode();
  void SetInitialCamera(); // camera.initial_mode
  void GetCameraOrigin(DVector3 &out) const;
  float GetCameraFOV() const;
  bool IsCarViewedInside(const RCar *car) const {
    return car && car == focusCar && camMode == CAM_CAR;
  }
  int GetCarCameraFlags() const; // of the focus car's current car camera; -1 without one
  void FocusNextCar();
  void FocusPrevCar();
  void FocusLeader();
  void FocusLastCar();
  void DetectTrackCamera();
  void OnTrackDirectorStep(); // the track director's step
  void SelectTrackCamByZone();
  // The track editor's free camera: on, it copies the view's camera and
  // takes the view; off, the view's director comes back.
  void ToggleEditCamera();

  // The frame (rscenepaint.cpp, rscenepasses.cpp).
  void Paint();
  void ClearBuffers();
  void SetupLights();
  void SetupOverlayProjection();
  // A plain 3-D start: clear colour (0.2, 0.3, 0.4, 0), culling, lighting,
  // light 0 and the depth test on, flat shading.
  void SetDefaultGLState();
  void PaintViews();
  void PaintDials3D();
  void PaintTrackAids();
  void PaintMirrorQuad();
  void RenderMirrorTexture(bool clearOnly);
  void UpdateLiveEnvMap();
  void PaintDebug();
  // The step (on the thread that steps) and the frame.
  void StepCars(int mode);
  // The ghost car posed from the playback ghost at the local car's lap
  // time, and the local car's lap recorded (rscenestep.cpp).
  void StepGhost();
  // The ghost car of a player's car and the three ghosts, made once.
  RCar *MakeGhostCar(const char *carName);
  // The best-of-heat ghost without keys takes the recording ghost's.
  void KeepRecordingAsBest();
  void StepAI();
  void StepReplay();
  void FindCarsAround(RCar *car);
  void FindCarsAroundAll();
  void PostStepCars(); // every car's post-step, once a frame
  void Update();
  // A timeline crossed, told by the race status; time -1: now.
  void OnTimeLineCrossed(RCar *car, int time);
  void ResetRace();
  void SaveResults();

  int GetNextEffectsTime() const { return nextEffectsTime; }
  int GetNextReplayTime() const { return nextReplayTime; }
  int GetEffectsInterval() const { return effectsInterval; }
  int GetReplayInterval() const { return replayInterval; }
  int GetCollisionReports() const { return collisionReports; }

  // The scene's own cameras (rscenecameras.cpp): the helicopter (camera
  // mode 2) and the TV director (mode 3). The constructor makes them with
  // CreateCameras; UpdateHeliCamera aims the helicopter at the focus car.
  void CreateCameras();
  void DestroyCameras();
  void UpdateHeliCamera();
  void ForgetCarInCameras(RCar *car); // a director camera never keeps a removed car

  // ---- fields, in their order ----
  RCar *cars[MAX_CARS] = {};
  int32_t carCount = 0;
  float carRadius[MAX_CARS] = {};
  RCar *paceCar = nullptr; // not owned
  uint32_t sceneFlags = 0;
  uint32_t ghostFlags = 0;
  RCar *ghostCar = nullptr;          // owned; not in the table
  RGhost *playbackGhost = nullptr;   // owned; the lap the ghost car drives
  RGhost *recordGhost = nullptr;     // owned; the local car's current lap
  RGhost *bestOfHeatGhost = nullptr; // owned; kept for saving
  float lapStartFuel[MAX_CARS] = {};
  PSystem *params = nullptr;
  int32_t nextEffectsTime = 0, effectsInterval = 100;
  int32_t nextReplayTime = 1, replayInterval = 100; // an instant is the time of a state
  int32_t camMode = 4;
  uint32_t options = 0;
  int32_t returnCamMode = 4;
  int32_t camIndex = 0;
  int32_t camIndexByMode[5] = {};
  RCar *focusCar = nullptr; // not owned
  int32_t lastRenderTime = 0, renderDeltaTime = 0;
  int32_t collisionReports = 0;

  // The helicopter: spring (helicopter.mass, .k, .damping; off by default),
  // height above the car and field of view, its looping sound, its camera
  // on its own rail and director.
  enum { TV_CAMERAS = 8 };
  RSMD *heliSpring = nullptr;
  float heliHeight = 0, heliFOV = 0;
  RAudioProducer *heliSound = nullptr;
  DCamera_Heli *heliCamera = nullptr;
  DDirector *heliDirector = nullptr;
  DRail *heliRail = nullptr;
  // The TV director: eight director cameras, variations 0..7, on one rail.
  DDirectorGoodShot *tvDirector = nullptr;
  DRail *tvRail = nullptr;
  RDirectorCamera *directorCam[TV_CAMERAS] = {};
  // The editor's free camera on its own rail and director (owned while on),
  // and the view's director it replaced.
  DCamera *editCamera = nullptr;
  DRail *editRail = nullptr;
  DDirector *editDirector = nullptr;
  // The editor's gizmo in the scene graph, there while the edit camera is on.
  REditorUtilities *editorUtilities = nullptr;
  DDirector *savedDirector = nullptr; // not owned
  // The paint's counters between frames.
  int32_t mirrorFrame = 0;
  int32_t liveMapFrame = 0, liveMapFace = 0;

private:
  RManager &manager_;
};

// The scene graph's calls into the frame paint: the lights while it renders,
// the dashboards' 3-D dials and the track aids from the "dials3D" node.
void vkSceneLightsCallback();
void vkDials3DCallback();
