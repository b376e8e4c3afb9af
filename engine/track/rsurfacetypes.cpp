// The track's surface types: special.ini's "surfaces" tree, one type per
// entry, each attached to the model materials its pattern matches.
#include "engine/car/rsurfaceinfo.h"
#include "engine/core/rcontext.h"
#include "engine/track/rtrack.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"

#include <cstring>
#include <string>

namespace {

// "<entry>.<key>" of one surface entry.
class EntryKey {
public:
  explicit EntryKey(const char *entry) : entry_(entry) {}
  // The returned pointer aims into path_, which the next call overwrites, so each result must be
  // used before the next key is built. Entry "surfaces.grass" with key "type" gives
  // "surfaces.grass.type".
  const char *operator()(const char *key) {
    path_ = entry_ + "." + key;
    return path_.c_str();
  }

private:
  std::string entry_, path_;
};

// Visits materials node by node, skipping nodes without a model and empty material slots. f is a
// plain function pointer, so callers pass lambdas without captures and hand their state through
// data. Flat ground has no nodes, so there f is not called.
void ForEachMaterial(const RTrack *track, void (*f)(DMaterial *m, void *data), void *data) {
  for (int32_t i = 0; i < track->GetNodeCount(); i++) {
    DGeode *model = track->GetNodeModel(i);
    if (!model) continue;
    for (int32_t k = 0; k < model->GetMaterialCount(); k++)
      if (DMaterial *m = model->GetMaterial(k)) f(m, data);
  }
}

// The leading non-zero values of a four-value key; how many there are.
int32_t ReadOctaves(QInfo *info, const char *path, float *out) {
  float values[RRoadNoise::MAX_OCTAVES];
  info->GetFloats(path, RRoadNoise::MAX_OCTAVES, values);
  int32_t n = 0;
  // The first zero ends the list even if values follow: 2, 5, 0, 8 gives a count of 2. Elements of
  // out from the count onwards are left as they were.
  while (n < RRoadNoise::MAX_OCTAVES && values[n] != 0) {
    out[n] = values[n];
    n++;
  }
  return n;
}

void ReadRoadNoise(QInfo *info, EntryKey &key, RSurfaceType *s) {
  // Without main settings road noise counts as switched on.
  bool useRoadNoise =
      RCTX->info ? RCTX->info->GetBool("physics.tracks.use_road_noise", true) : true;
  // The main setting zeroes only the strength; the octaves below are still read.
  s->roadNoise = useRoadNoise ? info->GetFloat(key("road_noise"), 0) : 0;
  RRoadNoise &noise = s->noise;
  int32_t frequencies = ReadOctaves(info, key("road_noise_frequency"), noise.frequency);
  // The frequencies decide whether there is a noise profile: if the first one is zero, amplitudes
  // and thresholds aren't read and Apply isn't called.
  if (frequencies > 0) {
    noise.octaves = frequencies;
    int32_t amplitudes = ReadOctaves(info, key("road_noise_amplitude"), noise.amplitude);
    // A mismatch only warns. The octave count stays that of the frequencies, so 3 frequencies with
    // 2 amplitudes still make 3 octaves.
    if (amplitudes != noise.octaves)
      qwarn("Surfacetype %d road_noise_frequency and road_noise_amplitude don't have the same "
            "parameter count.",
            s->index);
    info->GetFloats(key("road_noise_threshold"), RRoadNoise::MAX_OCTAVES, noise.threshold);
    // Comes last, once the octave count and the three arrays are filled in.
    noise.Apply();
  }
}

} // namespace

// Materials hold bare pointers to these types, so a caller that keeps the models must clear them
// first, as LoadSurfaceTypes does. The slots keep their old addresses; only indices below
// surfaceTypeCount_ are valid.
void RTrack::FreeSurfaceTypes() {
  for (int32_t i = 0; i < surfaceTypeCount_; i++) delete surfaceTypes_[i];
  surfaceTypeCount_ = 0;
}

bool RTrack::LoadSurfaceTypes() {
  // A reload must leave no material pointing at a type it frees.
  ForEachMaterial(
      this, [](DMaterial *m, void *) { m->surface = nullptr; }, nullptr);
  FreeSurfaceTypes();
  bool ok = true;
  QInfo *info = specialSettings_;
  if (info) {
    QInfoIterator it(info, "surfaces");
    qstring entry;
    while (it.GetNext(entry)) {
      EntryKey key(entry.GetCString());
      // Tested before anything is allocated. The remaining entries are dropped with a warning, but
      // the result stays true.
      if (surfaceTypeCount_ >= MAX_SURFACE) {
        qwarn("RTrack:LoadSurfaceTypes(); max (%d) reached", MAX_SURFACE);
        break;
      }
      RSurfaceType *s = new RSurfaceType();
      s->index = uint8_t(surfaceTypeCount_);
      surfaceTypes_[surfaceTypeCount_++] = s;
      // The type's name is the last part of the path: "surfaces.grass" becomes "grass".
      const char *dot = strrchr(entry.GetCString(), '.');
      s->name = dot ? dot + 1 : entry.GetCString();

      qstring typeName;
      info->GetString(key("type"), typeName, "");
      typeName.ToLower();
      int32_t type = 0;
      // Ends with type equal to TYPES when no name matches, which the test below takes as not
      // recognised.
      while (type < RSurfaceType::TYPES &&
             strcmp(typeName.GetCString(), RSurfaceType::SurfaceTypeName(type)))
        type++;
      if (type < RSurfaceType::TYPES) {
        s->type = uint8_t(type);
      } else {
        // The entry isn't dropped: it keeps the type value it was constructed with, and its other
        // keys and its pattern still apply.
        qwarn("RTrack:LoadSurfaceTypes(); type '%s' not recognized", typeName.GetCString());
        ok = false;
      }
      s->subtype = uint8_t(info->GetInt(key("subtype"), 0));
      s->gripFactor = info->GetFloat(key("grip_factor"), 1);
      s->gripDeclineDriveline = info->GetFloat(key("grip_decline_driveline"), 0);
      s->rollingResistanceFactor = info->GetFloat(key("rolling_resistance_factor"), 1);
      s->viscosity = info->GetFloat(key("viscosity"), 0);
      ReadRoadNoise(info, key, s);
      s->steerNoise = info->GetFloat(key("steer_noise"), 0);
      const float white[3] = {1, 1, 1};
      info->GetFloats(key("dust_color"), 3, s->dustColor, white);
      // The two skid keys default to 1 and set a flag only when they are 0, so an entry without
      // them leaves skid sounds and marks on.
      if (info->GetInt(key("skid_sound"), 1) == 0) s->flags |= RSurfaceType::NO_SKID_SOUND;
      if (info->GetInt(key("skidmark"), 1) == 0) s->flags |= RSurfaceType::NO_SKID_MARKS;
      if (info->GetInt(key("forbidden"), 0) != 0) s->flags |= RSurfaceType::FORBIDDEN;
      qstring pattern;
      info->GetString(key("pattern"), pattern, "");
      // Entries are applied in the order they are read, so a material matched by two patterns ends
      // up with the later type. A general pattern such as "*" must therefore come before the
      // specific ones.
      ApplySurfaceType(s, pattern.GetCString());
    }
  }
  // Covers both missing settings and an empty tree: after a load there is at least one type, and
  // it is offered to every material.
  if (surfaceTypeCount_ == 0) {
    surfaceTypes_[surfaceTypeCount_++] = new RSurfaceType();
    ApplySurfaceType(surfaceTypes_[0], "*");
  }
  return ok;
}

void RTrack::ApplySurfaceType(RSurfaceType *surface, const char *pattern) {
  struct Apply {
    RSurfaceType *surface;
    const char *pattern;
    bool matched;
  } apply{surface, pattern ? pattern : "", false};
  ForEachMaterial(
      this,
      [](DMaterial *m, void *data) {
        Apply *a = static_cast<Apply *>(data);
        if (!QMatch(a->pattern, m->GetName())) return;
        // The material only borrows the type; surfaceTypes_ owns it.
        m->surface = a->surface;
        a->matched = true;
      },
      &apply);
  if (!apply.matched) qwarn("No surfaces found that match pattern '%s'\n", apply.pattern);
}
