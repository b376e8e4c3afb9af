// The GPS live-timing display: a full-screen view for spectators that
// listens for the race's live-timing datagrams (RTrackPosPacket) and draws
// a minimap of the track with a dot a car, the timing table, the best laps
// from the statistics service and a slide show over a background. An edit
// mode with synthetic cars places the minimap for each track and saves its
// rectangle in the track's special.ini.
//
//   RTrackPos display(&settings);   // fonts, pictures, slide show
//   display.Configure();            // socket, statistics client
//   each frame: Update(); Paint(); HandleKey(event) for key presses
//
// Names that arrive in a datagram reach file paths only as plain folder
// names (the track's folder under external.velkor's data/tracks).
#pragma once

#include "engine/network/rstatsclient.h"
#include "engine/track/race/rtrackpospacket.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <memory>

class DBitMapTexture;
class DTexFont;
class QEvent;
class QInfo;
class QNMessage;
class QNUDPServer;
class QTimer;
class RMiniMap;
class RSplineRep;
class USlideShow;
class USlideShowView;

class RTrackPos {
public:
  enum : uint32_t { EDIT = 0x1, FAKE_SIGNAL = 0x2 };
  // A frame reads at most this many datagrams; a flood waits for the next
  // frames rather than holding this one.
  enum { MAX_DATAGRAMS_PER_FRAME = 64 };
  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };

  explicit RTrackPos(QInfo *settings);
  ~RTrackPos();
  RTrackPos(const RTrackPos &) = delete;
  RTrackPos &operator=(const RTrackPos &) = delete;

  void Configure();
  void Update();
  int Message2Packet(QNMessage *message, RTrackPosPacket *packet);
  void CreateMiniMap();
  void SaveMiniMapRect();
  void GetBestlaps();
  void Paint();
  bool HandleKey(QEvent *event);
  void Reset();

  uint32_t GetFlags() const { return flags_; }
  const RTrackPosPacket &GetPacket() const { return *packet_; }
  const qstring &GetAbbreviation(int car) const { return abbreviation_[car]; }
  const qstring &GetCurrentTrack() const { return currentTrack_; }
  const qstring &GetTrackDisplayName() const { return trackDisplayName_; }
  RMiniMap *GetMiniMap() const { return miniMap_; }
  const Rect &GetMiniMapRect() const { return mapRect_; }
  void SetMiniMapRect(const Rect &r) { mapRect_ = r; }
  const Rect &GetTimingRect() const { return timingRect_; }
  int GetPort() const;
  RStatsClient *GetStatsClient() const { return stats_.get(); }
  const RStatsBestLaps &GetBestLapList() const { return *bestLaps_; }
  int GetMiniMapLoads() const { return miniMapLoads_; } // minimaps made so far

private:
  void HandlePositions();
  void DropMiniMap();
  void FakePacket(RTrackPosPacket *packet);
  qstring TrackFile(const char *file) const; // empty for a track name that is no plain folder name
  void ReadRect(const char *key, Rect *r) const;
  void PaintMiniMap();
  void PaintTiming();
  void PaintBestLaps();

  uint32_t flags_ = 0;
  qstring externalDir_;
  QInfo *settings_;
  Rect mapRect_, timingRect_, adRect_, adCentred_, bestRect_;
  RMiniMap *miniMap_ = nullptr;
  RSplineRep *splines_ = nullptr;
  DTexFont *largeFont_ = nullptr, *smallFont_ = nullptr, *bigFont_ = nullptr;
  USlideShow *slideShow_ = nullptr;
  USlideShowView *presenter_ = nullptr;
  QTimer *activityTimer_ = nullptr;
  QTimer *fakeTimer_ = nullptr;
  int32_t disconnectTimeout_ = 1000;
  std::unique_ptr<RTrackPosPacket> packet_;
  qstring abbreviation_[RTrackPosPacket::MAX_CARS];
  qstring currentTrack_, trackDisplayName_, fakeTrack_;
  QNUDPServer *udpServer_ = nullptr;
  int32_t port_ = 0;
  QNMessage *message_ = nullptr;
  std::unique_ptr<RStatsClient> stats_;
  std::unique_ptr<RStatsBestLaps> bestLaps_;
  qstring lastBestTrack_, lastBestCar_;
  DBitMapTexture *background_ = nullptr, *carDot_ = nullptr, *leaderDot_ = nullptr,
                 *mapImage_ = nullptr;
  int columnWidth_[6] = {};
  bool columnsMade_ = false;
  int windowWidth_ = 1920, windowHeight_ = 1080;
  int miniMapLoads_ = 0;
};
