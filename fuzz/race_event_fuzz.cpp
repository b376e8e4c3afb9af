// Race events as a client receives them from the race server: the first
// byte picks the track (a circuit of 3 timelines or a point-to-point track
// of 4), the rest is a run of packed events (message type 18's payload) read
// one after another into the race status. Whatever arrives, nothing is
// stored outside the tables, a car's lap and next timeline stay in range,
// and every query answers for every car of the scene.
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/track/race/revent.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "fuzz/fuzz_support.h"
#include "ulmo/qnmessage.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace {

enum { CARS = 3 };
RCar *cars[CARS];
RTrack *tracks[2];

RTrack *MakeTrack(const char *name, const char *special) {
  const std::string dir = std::string("data/tracks/") + name;
  std::filesystem::create_directories(dir);
  const char *ini = "track\n{\n  id=t\n  version=100\n}\n";
  fuzz::WriteFile(dir + "/track.ini", ini, strlen(ini));
  fuzz::WriteFile(dir + "/special.ini", special, strlen(special));
  auto *track = new RTrack();
  track->SetName(name);
  track->Load();
  return track;
}

void Setup() {
  fuzz::Silence();
  // Tracks load from data/tracks under the working folder: the private one
  // while they load, then back, since libFuzzer's paths are relative.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(fuzz::PrivateDir());
  tracks[0] = MakeTrack("circuit", "timeline\n{\n  count=3\n}\n");
  tracks[1] = MakeTrack("sprint", "timeline\n{\n  count=4\n  point_to_point=1\n}\n");
  std::filesystem::current_path(home);
  if (tracks[0]->GetTimeLineCount() != 3 || tracks[1]->GetTimeLineCount() != 4) abort();
  // Ids a packed event can name, and one it cannot (the 16-bit field).
  static const int ids[CARS] = {1, 300, 40000};
  for (int i = 0; i < CARS; i++) {
    cars[i] = new RCar("coupe", 0);
    cars[i]->objectID = ids[i];
    cars[i]->index = i;
  }
  // The scene of the fuzzed cars, for the whole run.
  class Scene final : public RNoSceneView {
  public:
    int CarCount() override { return int(CARS); }
    RCar *Car(int i) override { return i >= 0 && i < CARS ? cars[i] : nullptr; }
  };
  static Scene scene;
  RCTX->Install(&scene);
}

// Laps to go: none after the first finish, so finishing cars are counted.
struct Listener : RRaceStatusListener {
  int LapsToGo() const override { return 0; }
  void CarFinished(RCar *car) override {
    if (!car) abort();
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static RRaceStatus *status = nullptr;
  static Listener listener;
  if (!status) {
    Setup();
    status = new RRaceStatus();
    status->SetListener(&listener);
  }
  if (size == 0) return 0;
  // The used slots (and the first free one) back to new: a whole reset is
  // 30 MB a run.
  for (RRaceStatusCar &c : status->cars) {
    const bool used = c.objectID != 0;
    c.Reset();
    if (!used) break;
  }
  status->fastestCar = status->fastestLap = 0;
  status->SetTrack(tracks[data[0] & 1]);
  const int count = status->GetTimeLineCount();

  QNMessage in;
  in.MakeFrom(data + 1, int(size - 1));
  while (in.GetReadIndex() < in.GetLength()) {
    const int before = in.GetReadIndex();
    REvent event;
    event.Unpack(&in);
    status->OnEvent(&event);
    if (in.GetReadIndex() == before) break;
  }
  for (const RRaceStatusCar &c : status->cars) {
    if (c.objectID == 0) break;
    if (c.lap < -1 || c.lap >= RRaceStatusCar::MAX_LAPS) abort();
    if (c.nextTimeLine < 0 || c.nextTimeLine >= count) abort();
  }
  // Every query of every car, laps at and past both ends of the tables.
  uint32_t sum = 0;
  float far = 0;
  for (RCar *car : cars) {
    for (int lap : {-1, 0, 1, int(RRaceStatusCar::MAX_LAPS) - 1, int(RRaceStatusCar::MAX_LAPS)}) {
      sum += uint32_t(status->GetLapTime(car, lap)) + uint32_t(status->GetLapStartTime(car, lap));
      far += status->GetVelocity(car, lap, count - 1) + status->GetVelocity(car, lap, 50);
    }
    sum += uint32_t(status->GetTimeLineIndex(car)) + uint32_t(status->GetCurrentLapTime(car));
    sum += uint32_t(status->GetLastSplitTime(car)) +
           uint32_t(status->GetGapByLap(cars[0], car, false));
    sum += uint32_t(status->GetGapByLap(car, cars[1], true)) +
           uint32_t(status->GetGapAhead(car, cars[0]));
    sum += uint32_t(status->GetGapFollowing(car, cars[1]));
    far += status->GetTimeLineDistance(car);
  }
  return sum == 1 && far == 1 ? 0 : 0;
}
