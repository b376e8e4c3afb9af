// The GPS display's life and frame step: its pictures and fonts, its
// settings, the datagrams received and read into the packet, the minimap of
// the packet's track, the best laps asked of the statistics service, the
// edit mode's keys.
#include "engine/network/rtrackpos.h"

#include "engine/core/vkdrivernames.h"
#include "engine/network/rmessage.h"
#include "engine/track/rminimap.h"
#include "engine/track/rsplinerep.h"
#include "kzm/gl/dbitmaptexture.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/math/dvector3.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnudpserver.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/uslideshowview.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/uslideshow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The screen size in which the settings' rectangles are written and to which the fonts are scaled.
constexpr float DESIGN_WIDTH = 1920, DESIGN_HEIGHT = 1080;
constexpr int FAKE_CARS = 6;
constexpr int FAKE_PERIOD_MS = 7000;
const char *const FAKE_DRIVERS[FAKE_CARS] = {"Anna Berg", "Bram de Vries", "Carla Moss",
                                             "Dirk Hal",  "Eva Lind",      "Frank Oost"};

// Returns null for a missing or unreadable file, so a picture can be optional; the caller owns the
// result.
DBitMapTexture *LoadPicture(const char *path) {
  if (!QFileExists(path)) return nullptr;
  auto *t = new DBitMapTexture();
  if (!t->LoadFromFile(path)) {
    delete t;
    return nullptr;
  }
  return t;
}

// The object is deleted only when Detach() returns true, but the caller's pointer is cleared
// either way, so releasing twice does nothing.
void ReleasePicture(DBitMapTexture *&t) {
  if (t && t->Detach()) delete t;
  t = nullptr;
}

// A spacing of 0 leaves the font's own spacing in place.
DTexFont *LoadFont(const char *path, float sx, float sy, float spacing) {
  auto *f = new DTexFont();
  f->Load(path);
  f->SetScale(sx, sy);
  if (spacing > 0) f->SetSpacing(spacing);
  return f;
}

} // namespace

RTrackPos::RTrackPos(QInfo *settings)
    : settings_(settings), packet_(new RTrackPosPacket), bestLaps_(new RStatsBestLaps) {
  if (app) {
    windowWidth_ = app->GetWindowRect().width;
    windowHeight_ = app->GetWindowRect().height;
  }
  trackDisplayName_ = "<trackname>";
  fakeTrack_ = "zandvoort";
  // The window size must be known by now, as all font scales derive from it. A window 960 wide
  // gives s = 0.5, so the large font gets scales 0.65 and 0.5 and spacing 1.
  const float s = float(windowWidth_) / DESIGN_WIDTH;
  largeFont_ = LoadFont("fonts/swansea24", 1.3f * s, s, 2 * s);
  smallFont_ = LoadFont("fonts/swansea14", 0.9f * s, 1.1f * s, 0);
  bigFont_ = LoadFont("fonts/swansea40", s, s, 0);
  carDot_ = LoadPicture("images/car_dot.tga");
  leaderDot_ = LoadPicture("images/car_dot_leader.tga");
  slideShow_ = new USlideShow();
  slideShow_->Load("slideshow/slideshow1.txt");
  presenter_ = new USlideShowView(slideShow_);
  // Unlike fakeTimer_, this one is not started here: Update() starts it with the first message,
  // and the disconnect check there asks whether it runs.
  activityTimer_ = new QTimer();
  fakeTimer_ = new QTimer();
  fakeTimer_->Restart();
  message_ = new QNMessage();
  background_ = LoadPicture("images/bgr.tga");
  // The dots may be missing, but the background is required.
  if (!background_) qfatal("Can't load menu background image (%s)", "images/bgr.tga");
}

// Reset() still needs packet_, which lives until the members are destroyed after this body. The
// presenter was built on the slide show and so goes before it.
RTrackPos::~RTrackPos() {
  Reset();
  delete largeFont_;
  delete smallFont_;
  delete bigFont_;
  delete presenter_;
  delete slideShow_;
  delete activityTimer_;
  delete fakeTimer_;
  delete udpServer_;
  delete message_;
  ReleasePicture(background_);
  ReleasePicture(carDot_);
  ReleasePicture(leaderDot_);
  ReleasePicture(mapImage_);
}

// Scales x and w by the window's width and y and h by its height, dropping fractions. In a
// 1280x720 window "192 108 960 540" becomes 128, 72, 640, 360. The zeros in v give an empty
// rectangle if nothing is read.
void RTrackPos::ReadRect(const char *key, Rect *r) const {
  int v[4] = {0, 0, 0, 0};
  settings_->GetInts(key, 4, v, 0);
  r->x = int(float(v[0]) * float(windowWidth_) / DESIGN_WIDTH);
  r->y = int(float(v[1]) * float(windowHeight_) / DESIGN_HEIGHT);
  r->w = int(float(v[2]) * float(windowWidth_) / DESIGN_WIDTH);
  r->h = int(float(v[3]) * float(windowHeight_) / DESIGN_HEIGHT);
}

// Until this has run with settings there is no server and no statistics client; Update(),
// GetPort() and GetBestlaps() all cope with that.
void RTrackPos::Configure() {
  if (!settings_) return;
  settings_->GetString("external.velkor", externalDir_, "../velkor");
  // Covers a key that is present but empty, which would otherwise make TrackFile() build paths
  // from the file system's root.
  if (externalDir_.IsEmpty()) externalDir_ = "../velkor";
  port_ = settings_->GetInt("gpstracker.port", 8000);
  if (settings_->GetInt("gpstracker.fake_signal", 0)) flags_ |= FAKE_SIGNAL;
  disconnectTimeout_ = settings_->GetInt("gpstracker.timeout_disconnect", 1000);
  ReadRect("gpstracker.timing_rect", &timingRect_);
  ReadRect("gpstracker.ad_rect", &adRect_);
  ReadRect("gpstracker.best_rect", &bestRect_);
  adCentred_ = adRect_;
  // The shift that carries the window's centre to the ad rectangle's centre: in a 1920 wide
  // window, an ad at x 1400 with width 400 has its centre at 1600, giving 640.
  adCentred_.x = adRect_.x + adRect_.w / 2 - windowWidth_ / 2;
  // Port 0 means no server; only the fake signal can then deliver packets.
  if (port_) {
    qdbg("RTrackPos: opening server at UDP port %d", port_);
    udpServer_ = new QNUDPServer(port_);
  }
  stats_.reset(new RStatsClient);
  stats_->Load(settings_, "statsclient");
}

int RTrackPos::GetPort() const { return udpServer_ ? udpServer_->GetPort() : 0; }

// Gives for example "../velkor/data/tracks/zandvoort/track.ini". An empty result means that the
// name was refused, and callers test for it before opening or writing a file.
qstring RTrackPos::TrackFile(const char *file) const {
  // The name came in a datagram: it becomes a folder only when it is a plain
  // name that stays inside the tracks folder.
  if (!vkIsSafeCarName(currentTrack_.GetCString())) return qstring();
  qstring path(externalDir_);
  path += "/data/tracks/";
  path += currentTrack_;
  path += "/";
  path += file;
  return path;
}

// The minimap holds a pointer to splines_, so it is deleted first. Null pointers afterwards tell
// HandlePositions() to rebuild and FakePacket() to do without a track.
void RTrackPos::DropMiniMap() {
  delete miniMap_;
  miniMap_ = nullptr;
  delete splines_;
  splines_ = nullptr;
}

// currentTrack_ and mapImage_ are kept. The next positions rebuild the minimap even for the same
// track, because that depends on miniMap_ being null.
void RTrackPos::Reset() {
  packet_->carCount = 0;
  DropMiniMap();
}

void RTrackPos::Update() {
  if (presenter_) presenter_->Update();
  // Runs before any datagram is read, so it works on the packet the previous frame left, with car
  // names already tidied by HandlePositions().
  GetBestlaps();
  // Each datagram read replaces the packet; the frame shows the last one,
  // so a frame switches tracks (and loads a minimap) once at most.
  bool positions = false;
  // The limit keeps a steady stream of datagrams from holding up the frame.
  for (int round = 0; round < MAX_DATAGRAMS_PER_FRAME; round++) {
    if (flags_ & FAKE_SIGNAL) {
      // One made-up packet is enough for a frame; without this the loop would build the same kind
      // of packet up to the limit.
      if (round > 0) break;
    } else {
      int length = 0;
      if (!udpServer_ || !udpServer_->Read(message_->GetData(), QNMessage::MAX_SIZE, &length))
        break;
      message_->SetLength(length);
    }
    // Any message counts as activity, even one with an unknown id.
    activityTimer_->Restart();
    const int id = Message2Packet(message_, packet_.get());
    if (id == RTrackPosPacket::POSITIONS) {
      positions = true;
    } else if (id == RTrackPosPacket::RACE_START) {
      Reset();
      // A race start cancels positions read earlier in the same frame, while positions that follow
      // it set the flag again. Without this, HandlePositions() would reload a minimap for a packet
      // just emptied.
      positions = false;
    }
  }
  if (positions) HandlePositions();
  // A timeout of 0 turns the check off.
  if (disconnectTimeout_ != 0 && activityTimer_->IsRunning() &&
      activityTimer_->GetMilliSeconds() > disconnectTimeout_) {
    qdbg("No network activity - race ended?\n");
    Reset();
    // Reset() leaves the map picture alone, so it is released here.
    ReleasePicture(mapImage_);
    // Keeps the timeout from firing again on the next frame.
    activityTimer_->Reset();
  }
}

void RTrackPos::HandlePositions() {
  RTrackPosPacket &p = *packet_;
  qdbg("Incoming general packet\n");
  if (!(p.trackName == currentTrack_)) {
    // Must be set before CreateMiniMap() and TrackFile(), which take the folder from currentTrack_
    // and not from the packet.
    currentTrack_ = p.trackName;
    qdbg("track switch to %s\n", currentTrack_.GetCString());
    DropMiniMap();
  }
  if (!miniMap_) {
    CreateMiniMap();
    const qstring path = TrackFile("track.ini");
    if (path.IsNotEmpty()) {
      QInfo info(path.GetCString(), QInfo::NO_WARN_MISSING);
      info.GetString("track.name", trackDisplayName_, trackDisplayName_.GetCString());
    }
  }
  for (int i = 0; i < p.carCount; i++) {
    p.car[i].carName.ReplaceAll('_', ' ');
    qstring ab;
    vkGetDriverAbbreviation(p.car[i].driverName.GetCString(), ab);
    // Looks only at cars before i, whose abbreviations are already settled for this packet; later
    // slots still hold values from the packet before.
    auto taken = [&](const qstring &a) {
      for (int j = 0; j < i; j++)
        if (abbreviation_[j] == a) return true;
      return false;
    };
    if (taken(ab) && ab.IsNotEmpty()) {
      const char first = ab.GetCString()[0];
      // The earlier car keeps the plain abbreviation, and a later one gets the first letter
      // followed by the lowest free number from 1 to 9. If all nine are taken, the duplicate
      // stays.
      for (int d = 1; d <= 9; d++) {
        qstring other;
        other += first;
        other += d;
        if (!taken(other)) {
          ab = other;
          break;
        }
      }
    }
    abbreviation_[i] = ab;
  }
}

// Fills the packet with six cars on the chosen track. The first fake packet finds no splines, as
// HandlePositions() loads them only afterwards, so the cars follow sine curves until then.
void RTrackPos::FakePacket(RTrackPosPacket *p) {
  p->trackName = fakeTrack_;
  p->carCount = FAKE_CARS;
  // The movement starts over after seven seconds; t is read after the restart so that it begins
  // near 0 again.
  if (fakeTimer_->GetMilliSeconds() >= FAKE_PERIOD_MS) fakeTimer_->Restart();
  const int t = fakeTimer_->GetMilliSeconds();
  const float length = splines_ ? splines_->GetLength() : 0;
  for (int i = 0; i < FAKE_CARS; i++) {
    RTrackPosPacket::Car &c = p->car[i];
    c.currentLap = i + 1;
    c.highlight = i == 0 ? 1 : 0;
    c.gap = 127 * i;
    c.lastLap = 70123 + 13 * i;
    c.bestLap = 61456 + 17 * i;
    c.carName = "coupe";
    c.driverName = FAKE_DRIVERS[i];
    // Each car runs about 1.2 seconds ahead of the one before it on the same curve, which keeps
    // them apart.
    const int ct = int(float(t) + 1200.3f * float(i));
    c.position[0] = 50 * std::sin(0.001f * float(ct));
    c.position[2] = 50 * std::sin(0.0017f * float(ct));
    if (splines_ && splines_->GetLineCount() > 1) {
      // Lower indices drive faster, so car 0 leads: at t = 5000 it has covered 0.18 * 5000 = 900
      // and car 5 has covered 0.08 * 5000 = 400.
      float d = (float(FAKE_CARS - i - 1) * 0.02f + 0.08f) * float(t);
      // Wraps the distance into one lap, so 900 on a length of 600 becomes 300. The test avoids
      // fmod() with a zero length, which gives no number.
      if (length > 0.1f) d = std::fmod(d, length);
      DVector3 at, back;
      // If no point is found, the sine position set above remains.
      if (splines_->GetPosition(d, 0.5f, &at, &back)) {
        c.position[0] = at.x;
        c.position[1] = at.y;
        c.position[2] = at.z;
      }
    }
  }
}

// Returns the message id and fills the packet only for positions. With the fake signal on, the
// message is not looked at, so it may hold old data. An unknown id is only warned about, and
// Update() ignores it.
int RTrackPos::Message2Packet(QNMessage *message, RTrackPosPacket *packet) {
  if (flags_ & FAKE_SIGNAL) {
    FakePacket(packet);
    return RTrackPosPacket::POSITIONS;
  }
  message->Rewind(true);
  const int id = message->GetInt();
  if (id == RTrackPosPacket::POSITIONS)
    packet->ReadPositions(message);
  else if (id != RTrackPosPacket::RACE_START)
    qwarn("RTrackPos unknown packet ID (%d)", id);
  return id;
}

// Reads everything kept per track: splines, map picture and the saved rectangle. A refused name
// leaves miniMap_ and splines_ null.
void RTrackPos::CreateMiniMap() {
  if (miniMap_) return;
  qdbg("RTrackPos:CreateMiniMap(%s)\n", currentTrack_.GetCString());
  const qstring splinePath = TrackFile("spline.ini");
  if (splinePath.IsEmpty()) {
    qwarn("RTrackPos: track name '%s' is not a plain folder name; no minimap",
          currentTrack_.GetCString());
    return;
  }
  splines_ = new RSplineRep();
  {
    QInfo info(splinePath.GetCString(), QInfo::NO_WARN_MISSING);
    splines_->Load(&info);
  }
  // Created even when the spline file has no usable lines, so that a track without one is not
  // loaded again for each packet; only the rendering is skipped.
  miniMap_ = new RMiniMap();
  miniMapLoads_++;
  miniMap_->splines = splines_;
  if (splines_->GetLineCount() > 1) miniMap_->Render();
  ReleasePicture(mapImage_);
  mapImage_ = LoadPicture(TrackFile("gpstracker.tga").GetCString());
  QInfo special(TrackFile("special.ini").GetCString(), QInfo::NO_WARN_MISSING);
  qstring text;
  special.GetString("gpstracker.rect", text, "0 0 0 0");
  float r[4] = {0, 0, 0, 0};
  // Needs all four numbers and a width other than 0. The default "0 0 0 0" fails this, so a track
  // without a saved rectangle keeps the present one. In a 1920x1080 window "0.1 0.2 0.25 0.25"
  // gives 192, 216, 480, 270.
  if (sscanf(text.GetCString(), "%f %f %f %f", &r[0], &r[1], &r[2], &r[3]) == 4 && r[2] != 0) {
    // Six decimals of a fraction: the nearest pixel is the one saved.
    mapRect_.x = int(std::lround(r[0] * float(windowWidth_)));
    mapRect_.y = int(std::lround(r[1] * float(windowHeight_)));
    mapRect_.w = int(std::lround(r[2] * float(windowWidth_)));
    mapRect_.h = int(std::lround(r[3] * float(windowHeight_)));
  }
}

// Writes the rectangle as fractions of the window, the form CreateMiniMap() reads back, so it fits
// a window of another size. An x of 192 in a 1920 wide window is saved as 0.100000.
void RTrackPos::SaveMiniMapRect() {
  qdbg("Save minimap rect");
  if (currentTrack_.IsEmpty()) qwarn("SaveMiniMapRect: no track");
  const qstring path = TrackFile("special.ini");
  if (path.IsEmpty()) {
    qwarn("RTrackPos: track name '%s' is not a plain folder name; minimap rectangle not saved",
          currentTrack_.GetCString());
    return;
  }
  QInfo special(path.GetCString(), QInfo::NO_WARN_MISSING);
  char text[128];
  snprintf(text, sizeof text, "%f %f %f %f", double(float(mapRect_.x) / float(windowWidth_)),
           double(float(mapRect_.y) / float(windowHeight_)),
           double(float(mapRect_.w) / float(windowWidth_)),
           double(float(mapRect_.h) / float(windowHeight_)));
  special.SetString("gpstracker.rect", text);
  special.Write();
}

void RTrackPos::GetBestlaps() {
  const RTrackPosPacket &p = *packet_;
  // car[0] is used below, so a packet without cars must stop here.
  if (p.carCount <= 0 || !stats_) return;
  if (p.trackName == lastBestTrack_ && p.car[0].carName == lastBestCar_) return;
  // Remembered before the request, so each change of track or first car asks once, and a request
  // that fails is not repeated every frame.
  lastBestTrack_ = p.trackName;
  lastBestCar_ = p.car[0].carName;
  qdbg("GetBestlaps for %s/%s\n", lastBestCar_.GetCString(), lastBestTrack_.GetCString());
  stats_->GetBestLaps(5, "", lastBestCar_.GetCString(), lastBestTrack_.GetCString(), "",
                      bestLaps_.get());
}

// Returns false on every path, including for keys it has acted on. Arrow keys move the minimap by
// one pixel, or resize it with shift; the change is in memory only until Ctrl+S.
bool RTrackPos::HandleKey(QEvent *event) {
  if (!event || event->type != QEVENT_KEY_PRESS) return false;
  const int key = event->key & ~QKEY_MODIFIERS;
  const bool shift = event->key & QKEY_SHIFT, ctrl = event->key & QKEY_CTRL;
  switch (key) {
    case QK_LEFT:
      (shift ? mapRect_.w : mapRect_.x) -= 1;
      return false;
    case QK_UP:
      (shift ? mapRect_.h : mapRect_.y) -= 1;
      return false;
    case QK_RIGHT:
      (shift ? mapRect_.w : mapRect_.x) += 1;
      return false;
    case QK_DOWN:
      (shift ? mapRect_.h : mapRect_.y) += 1;
      return false;
    default:
      break;
  }
  if (!ctrl) return false;
  if (key == 'E') {
    qdbg("Toggle edit mode\n");
    // Read before the flip below, so the track name is asked for only when the fake signal is
    // being switched on.
    const bool wasFake = flags_ & FAKE_SIGNAL;
    flags_ ^= EDIT | FAKE_SIGNAL;
    if (!wasFake) {
      char name[256];
      snprintf(name, sizeof name, "%s",
               currentTrack_.IsNotEmpty() ? currentTrack_.GetCString() : fakeTrack_.GetCString());
      // Any result other than 1 keeps the old name. A new one travels in the next fake packet,
      // where HandlePositions() sees it as a track switch.
      if (QStringDlg("Edit mode", "Enter track name", name, sizeof name) == 1) fakeTrack_ = name;
    }
  } else if (key == 'F') {
    flags_ ^= FAKE_SIGNAL;
  } else if (key == 'R') {
    // The next positions then load the track's files again, and a saved rectangle replaces
    // arrow-key changes that were not saved.
    Reset();
  } else if (key == 'S') {
    SaveMiniMapRect();
    QTextDlg("GPS Tracker", "Minimap located saved for this track.", 1);
  }
  return false;
}
