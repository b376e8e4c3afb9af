// The race run on the loaded track: an optional qualifying session, then a
// race session, each going through the race states from waiting for the
// cars to the fade to black; the grid, the places by distance, the live
// standings and the session results; the start lights, the finish flag and
// the race flags over the focus car; the assists that put a stuck car back.
//
//   construction, settings, queries, display   rrace.cpp
//   sessions and the state machine, laps       rracestate.cpp
//   assists and returning to the start         rraceassist.cpp
//   grid, places, live standings               rracegrid.cpp
//   results, the next grid, the local result   rraceresults.cpp
//   painting: lights, flags, fades             rracepaint.cpp
//   the hooks the lower parts reach it by      rracehooks.cpp
//
// One RRace, made by the manager at Init; the scene calls Update once a
// frame after the steps and Paint among the overlays. The states (RRACE_*)
// and the values the car's step reads are mirrored into RCTX->race.
#pragma once

#include "engine/core/rcontext.h"
#include "engine/track/rbestlaps.h"
#include "engine/track/race/rlaporder.h"
#include "engine/track/race/rracehost.h"
#include "engine/track/race/rracestatus.h"
#include "vendax/image/qrect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class DBitMapTexture;
class PSystem;
class PTimedFader;
class QSample;
class QTimer;
class RCar;

class RRace final : private RRaceStatusListener {
public:
  enum { MAX_CARS = 50, MAX_DISPLAY_MODE = 6 };
  enum { SESSION_RACE = 0, SESSION_QUALIFY = 1 };
  // The laps of a race session without a lap count (race.laps 0).
  enum { NO_LAP_COUNT = 9999 };
  // Flag bits.
  enum : uint32_t {
    ASSIST_WARNING = 0x1, // an assist warning is on screen
    SHOW_START_NUMBERS = 0x2,
    SHOW_START_LIGHTS = 0x4,
    HIDE_OTHERS_IN_QUALIFY = RRACEF_HIDE_QUALIFYING, // read by the network
    NEXT_GRID_KNOWN = 0x10,
    CARS_LOADED_SHOWN = 0x20,
    SHOW_WRONG_DIRECTION = 0x40,
    HIDE_PANELS = 0x80,
    DISENGAGE_AT_END = 0x100,
  };
  // One grid position (first two fields) and one scene car's place (last two).
  struct Entry {
    int32_t carIndex; // -1: free
    int32_t objectID;
    int32_t place; // -1 until computed
    float distance;
  };
  // The live standings, sent as they are (600 bytes).
  struct Standings {
    int32_t ids[MAX_CARS];
    int32_t crossed[MAX_CARS];
    int32_t gaps[MAX_CARS];
  };
  RRace();
  ~RRace();
  RRace(const RRace &) = delete;
  RRace &operator=(const RRace &) = delete;

  // The parts above the race (rracehost.h). Not owned; null: none. Each
  // setter answers what was installed before (null: none), each getter the
  // installed one or the "none" one.
  static RRaceWorld *SetWorld(RRaceWorld *world);
  static RRaceSession *SetSession(RRaceSession *session);
  static RRaceLink *SetLink(RRaceLink *link);
  static RRaceFades *SetFades(RRaceFades *fades);
  static RRaceLogs *SetLogs(RRaceLogs *logs);
  static RRaceWorld &World();
  static RRaceSession &Session();
  static RRaceLink &Link();
  static RRaceFades &Fades();
  static RRaceLogs &Logs();
  static bool HasWorld();
  static bool HasSession();
  static bool HasLink();
  static bool HasFades();
  static bool HasLogs();
  static RRace *GetCurrent(); // the race whose hooks are installed
  // The race's view in RCTX (RRaceView), installed and taken back.
  void InstallHooks();
  static void RemoveHooks();

  // Sessions and per-frame work.
  void StartEvent();
  void StartSessionOfType(int type);
  void StartSession();
  void Update();
  void Paint();
  void OnLap(RCar *car, int lap);
  void OnStartLineCrossed(RCar *car, int lap, int time);

  // State transitions.
  void OKForNextSession();
  void StepStartLights();
  void BeginStartScene();
  void SendTriggerLights();
  void TriggerLights();
  void OnRaceStarted();
  void EndRaceIn(int seconds);
  void SendFinishFlag(bool timeUp);
  void WaveFinishFlag();
  void AddOneFinishedCar(RCar *car);
  void AllCarsFinished();
  void StartFadeOut();
  void NextSession();
  void PrepareToReturnToStart();
  void CheckAutoReturn();
  void CheckAssists();

  // Queries.
  int GetSessionTime() const;
  int GetRaceTime() const;
  bool IsRacing() const { return state_ == RRACE_RUNNING || state_ == RRACE_FINISH_FLAG; }
  bool IsActive() const {
    return IsRacing() || state_ == RRACE_START_SCENE || state_ == RRACE_START_LIGHTS;
  }
  bool CanDrive() const { return IsRacing() || state_ == RRACE_START_LIGHTS; }
  bool IsShiftingAllowed(RCar *car) const;
  bool CanStartNextSession() const;
  bool AreAllClientsReady();
  bool AreAllCarsDone() const;
  float GetTrackDistance(RCar *a, RCar *b) const;
  float GetNearestCarDistance(RCar *car, int flags) const;
  // The cars that may be at behind <= GetTrackDistance(car, them) <= ahead
  // + perWidth x the field's widest half-diagonal (bit i for car i); false
  // when the field is beyond the lap order. The lap order is made for each
  // look, or once while held: the scene holds it over its drivers' looks,
  // between which no car's lap distance changes.
  bool FindCarsWithin(RCar *car, float behind, float ahead, float perWidth, uint64_t *cars);
  void HoldLapOrder(bool hold) {
    lapOrderHeld_ = hold;
    lapOrderMade_ = false;
  }
  float GetAIPerformance(int i) const;
  static const char *GetSessionTypeName(int type);
  static const char *GetStateName(int state);
  static const char *GetEventTypeName(int type);
  // A language text with our numbers at its "%d"s (count of them); any
  // other '%' is copied as it stands.
  static void FormatText(char *out, size_t size, const char *format, const int *values, int count);
  int GetSplitTime();

  // Display.
  void Show(int mode);
  void ShowNext();
  void ProblemFade();
  void PaintRaceFlag();
  void PaintCarsLoaded();
  void SetLights(int n);

  // The information panels (rracepanels.cpp): the display mode's panel,
  // unless HIDE_PANELS; each mode's painter; the fastest lap's time at the
  // focus car's next timeline (0: none); the split shown after the focus
  // car crosses a timeline (time -1: now).
  void PaintPanel();
  void PaintLeaders();
  void PaintSplits();
  void PaintStandings();
  void PaintResults();
  void PaintPositions();
  void PaintGaps();
  void PaintLiveStandings();
  int GetRivalSplitTime();
  void OnTimeLineSplit(RCar *car, int timeLine, int time);
  struct SplitDisplay {
    int32_t car, shown, validUntil, time, difference, referenceTime;
    float speed, referenceSpeed;
  };
  SplitDisplay GetSplitDisplay() const {
    return {splitCar_,        splitShown_,   splitValidUntil_, splitTime_,
            splitDifference_, refSplitTime_, splitSpeed_,      refSpeed_};
  }

  // Car entry.
  bool RequestAllCarsToEnter();

  // The grid (rracegrid.cpp).
  int FindEmptyGridPosition(int wanted);
  void SetGridPosition(int i, int carIndex, int objectID);
  void FreeGridPosition(int i);
  int FindGridPosition(RCar *car) const;
  int FindGridPositionByObjectID(int objectID) const;
  int FindGridPositionOfClient(int clientID) const;
  RCar *GetCarAtGridPosition(int i) const;
  int NoofPositionsUsedForClient(int clientID, bool countResults) const;
  void OnCarRemoved(RCar *car);
  void SendRemoveCar(RCar *car);
  void DbgPrintGrid(const char *text) const;
  void ShuffleGrid();
  void SetNextGrid(const int *objectIDs, int count); // count -1: only the flag

  // Places and live standings.
  void SortPositions();
  RCar *GetCarAhead(RCar *car) const;
  RCar *GetCarFollowing(RCar *car) const;
  void ResetStandings();
  void UpdateResultsOnSF(RCar *car, int time);
  void DumpStandings(const char *text) const;

  // Results (rraceresults.cpp).
  void SnapshotResults();
  void OutRaceResults();
  void MakeSnapshot(RSessionResut *result);
  void SendNextGridFromQualifying();

  // Crossings, on the race server: the car's step tests the segment it
  // moved against its next timeline; a hit becomes a race event to all.
  void CheckTimeLine(RCar *car);
  void OnCarCrossedTimeLine(RCar *car);

  // Lap timing kept by the race status, per car.
  int GetBestLapTime(RCar *car) const;
  int GetCurrentLap(RCar *car) const;
  int GetLastLapTime(RCar *car) const;
  void BumpLap();

  // Read by the panels, displays, tests.
  int GetState() const { return state_; }
  int GetSessionType() const { return sessionType_; }
  int GetEventType() const { return eventType_; }
  int GetLaps() const { return laps_; }
  int GetLapsToGo() const { return lapsToGo_; }
  int GetSessionTimeLimit() const { return sessionTimeLimit_; }
  int GetStopTime() const { return stopTime_; }
  int GetAutoReturnTime() const { return autoReturnTime_; }
  int GetSessionStartTime() const { return sessionStartTime_; }
  int GetCarsIn() const { return carsIn_; }
  int GetDisplayMode() const { return displayMode_; }
  int GetDisplayModeCount() const { return displayModeCount_; }
  int GetExpectedCars() const { return expectedCars_; }
  int GetTimePerLight() const { return timePerLight_; }
  int GetStartSceneTime() const { return startSceneTime_; }
  int GetCountdownStart() const { return countdownStart_; }
  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t bits) { flags_ |= bits; }
  void ClearFlags(uint32_t bits) { flags_ &= ~bits; }
  float GetLightsAlpha() const { return lightsAlpha_; } // as last painted
  int GetLastLight() const { return lastLight_; }
  float GetFadeOutValue() const;
  const QRect &GetFlagRect() const { return flagRect_; }
  const Entry &GetEntry(int i) const { return entries_[i]; }
  const int *GetDistanceOrder() const { return distanceOrder_; }
  const int *GetNextGrid() const { return nextGrid_; }
  const Standings &GetStandings() const { return standings_; }
  Standings &GetStandingsForTest() { return standings_; }
  RSessionResut &GetQualifyResult() { return qualifyResult_; }
  RSessionResut &GetRaceResult() { return raceResult_; }
  RRaceStatus *GetRaceStatus() const { return raceStatus_; }
  PSystem *GetParameters() const { return parameters_; }

private:
  // What the race status tells the race.
  void TimeLineCrossed(RCar *car, int time) override;
  void FinishFlag() override;
  int LapsToGo() const override { return lapsToGo_; }
  void CarFinished(RCar *car) override;

  void SetState(int state);
  static bool IsPointToPointTrack();
  static bool HasServerLink() { return Link().HasServerLink(); }
  void ReadSettings();
  void LoadImages();
  void ClearEntries(Entry *table) const;
  void PlayHorn(bool high);
  void PaintQuad(DBitMapTexture *texture, const QRect &pixels, float u0, float v0, float u1,
                 float v1, float alpha);
  void PaintStartLights();
  void PaintFade(float alpha, bool lastImage);
  const char *Text(const char *key) const;
  void ShowCountdown(const char *key, int remainingMs);

  int32_t displayMode_ = 0;
  int32_t displayModeCount_ = 7;
  uint32_t flags_ = HIDE_OTHERS_IN_QUALIFY;
  int32_t countdownStart_ = 0;
  int32_t cooldownQualify_ = 0, cooldownRace_ = 0;
  int32_t startSceneTime_ = 0;
  int32_t state_ = RRACE_INACTIVE;
  int32_t sessionType_ = SESSION_RACE;
  int32_t laps_ = 0;
  int32_t lapsToGo_ = 0;
  int32_t sessionTimeLimit_ = 0;
  int32_t eventType_ = 2;
  DBitMapTexture *lightsTexture_ = nullptr;
  DBitMapTexture *standingsTexture_ = nullptr;
  DBitMapTexture *flagTextures_[3] = {};
  QRect flagRect_;
  int32_t lightsY_ = 50;
  float standingsAlphaScale_ = 1;
  bool quickStart_ = false;
  QTimer *raceTimer_ = nullptr;
  int32_t lastLight_ = 0;
  PTimedFader *fadeOutFader_ = nullptr;
  // The split display of modes 2 and 6.
  int32_t splitCar_ = -1;
  int32_t splitShown_ = 0; // -1: armed; else the time it stays on until
  int32_t splitValidUntil_ = 0;
  int32_t splitTime_ = 0;
  int32_t splitDifference_ = 99999;
  float splitSpeed_ = 0;
  int32_t refSplitTime_ = 0;
  float refSpeed_ = 0;
  void CheckSplitCar(RCar *car);
  // The focus panels' first two rows: the lap and session, the driver in
  // his place's colour. Returns the y below them.
  float PaintLapAndDriver(RCar *car, float x, float y, float w, float r);
  int RunningLapTime(RCar *car) const;
  void TimeLineName(int line, char *out, size_t size) const;
  void PaintStandingsList(bool live);
  void PaintStandingsBackground(float alpha);
  QSample *hornLow_ = nullptr, *hornHigh_ = nullptr;
  bool hornsFound_ = false;
  Entry entries_[MAX_CARS];
  int32_t expectedCars_ = 0;
  int32_t nextGrid_[MAX_CARS] = {};
  int32_t timePerLight_ = 1000;
  int32_t sessionStartTime_ = 0;
  int32_t distanceOrder_[MAX_CARS];
  int32_t carsIn_ = 0;
  Standings standings_ = {};
  RSessionResut qualifyResult_, raceResult_;
  RRaceStatus *raceStatus_ = nullptr;
  PSystem *parameters_ = nullptr;
  int32_t stopTime_ = 0;
  int32_t autoReturnTime_ = 0;
  float aiPerformance_[MAX_CARS];
  // The field's lap order and its widest car's half-diagonal (FindCarsWithin).
  RLapOrder lapOrder_;
  float widest_ = 0;
  bool lapOrderHeld_ = false, lapOrderMade_ = false;
  float lightsAlpha_ = 0;
  // The client messages of AreAllClientsReady at most once a second.
  QTimer *clientReport_ = nullptr;
  int32_t slaveWaits_ = 0;
  // Crossings found on the "Physics" thread wait here for the main thread,
  // which owns the network: one writer (the steps), one reader (Update).
  enum { PENDING_EVENTS = 128 };
  struct PendingCrossing {
    int32_t objectID, timeLine, serial, time, clock; // clock: the step's
    float speed, distance;
  };
  PendingCrossing pending_[PENDING_EVENTS] = {};
  std::atomic<uint32_t> pendingHead_{0}, pendingTail_{0};
  void SendCrossing(const PendingCrossing &c);
  void SendPendingCrossings();
  // A car problem while running mutes the sound only while it lasts.
  bool problemMuted_ = false;
  bool engageAsked_ = false; // this session asked for the controllers' engage
};

// The loaded track's racing class (1: rally); 0 without a race host or a track.
int vkGetTrackRacingClass();
