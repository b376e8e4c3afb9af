// The loaded track as the cars see it. Asked on the thread that runs the
// steps: the track is replaced only under the step lock (RManager::LoadTrack).
#include "engine/car/rsurfaceinfo.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rmanagerviews.h"
#include "engine/track/rtrack.h"

namespace {

class ManagerTrackView final : public RTrackView {
public:
  explicit ManagerTrackView(RManager &manager) : m_(manager) {}
  bool Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) override {
    RTrack *track = LoadedTrack();
    if (!track) return false;
    track->GetSurfaceInfo(origin, direction, out);
    return true;
  }

  // A place says where the car stands (from) and a point it faces (to); a
  // warp wants the car's front first and a point behind it, so the car's
  // nose is put on the place, facing along it.
  bool Place(int kind, int n, DVector3 *from, DVector3 *to) override {
    RTrack *track = LoadedTrack();
    if (!track || n < 0 || n >= (kind == 0 ? track->GetGridCount() : track->GetPitCount()))
      return false;
    const RTrackPosition &p = kind == 0 ? track->GetGridPos(n) : track->GetPitPos(n);
    *from = p.from;
    *to = p.from - (p.to - p.from);
    return true;
  }

  int RacingClass() override { return LoadedTrack() ? LoadedTrack()->racingClass : 0; }

  // Cars leaving the endless box wrap around it.
  bool EndlessBox(DVector3 *min, DVector3 *max) override {
    const RTrack *track = LoadedTrack();
    if (!track || !track->IsEndless()) return false;
    *min = track->endlessMin;
    *max = track->endlessMax;
    return true;
  }

  int Night() override {
    RTrack *track = LoadedTrack();
    if (!track) return -1;
    return (track->flags & RTrack::NIGHT) ? 1 : 0;
  }

  // The lap length and each spline line's distance from the start line,
  // from which the cars' race distances come.
  float Length() override { return LoadedTrack() ? LoadedTrack()->GetTrackLength() : 0; }
  int LineCount() override {
    return LoadedTrack() ? LoadedTrack()->GetSplineRep()->GetLineCount() : 0;
  }
  bool Line(int index, RTrackLine *out) override {
    if (index < 0 || index >= LineCount()) return false;
    const RSplineLine *line = LoadedTrack()->GetSplineRep()->GetLine(index);
    out->flags = uint32_t(line->flags);
    out->distance = line->distance;
    out->length = line->segment;
    return true;
  }

private:
  RTrack *LoadedTrack() const { return m_.GetTrack(); }

  RManager &m_;
};

} // namespace

std::unique_ptr<RTrackView> vkMakeManagerTrackView(RManager &manager) {
  return std::make_unique<ManagerTrackView>(manager);
}
