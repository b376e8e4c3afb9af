#include "engine/track/rtrackaudio.h"

#include "engine/core/raudioproducer.h"
#include "engine/core/rcontext.h"
#include "engine/track/rtrack.h"
#include "vendax/app/qsamplechannel.h"

namespace {

// A source heard through a producer of the audio manager: its sample loops
// in 3-D at the source, silent until the camera's distance raises it.
class ProducerOutput final : public RTrackSoundOutput {
public:
  explicit ProducerOutput(const char *path) : producer_(path) {}
  void Play() override { producer_.Play(); }
  void SetVolume(float volume) override { producer_.SetVolume(volume); }
  void Set3DAttributes(const DVector3 &position, const DVector3 &velocity) override {
    const psnd::Vector p{position.x, position.y, position.z}, v{velocity.x, velocity.y, velocity.z};
    producer_.GetChannel()->Set3DAttributes(&p, &v);
  }

private:
  RAudioProducer producer_;
};

} // namespace

bool RTrackAudio::OpenOutput() {
  if (producer) return true;
  if (!RCTX->audio) return false;
  producer = new ProducerOutput(path.GetCString());
  // Nothing plays on a new output yet: the next update in range starts it.
  flags &= ~PLAYING;
  return true;
}

void RTrackAudio::Update(float d2) {
  float r2 = radius * radius;
  // A source without a radius is never heard, even from its very centre
  // (where its volume would be 0/0).
  if (d2 > r2 || r2 <= 0) {
    if (flags & PLAYING) {
      volume = 0;
      if (producer) producer->SetVolume(0);
    }
    return;
  }
  if (!(flags & PLAYING)) {
    if (producer) producer->Play();
    flags |= PLAYING;
  }
  volume = 1 - d2 / r2;
  if (producer) {
    producer->SetVolume(volume);
    producer->Set3DAttributes(pos, DVector3(0, 0, 0));
  }
}

void RTrack::UpdateTrackAudio(const DVector3 &cameraOrigin) {
  for (int32_t i = 0; i < trackAudioCount_; i++)
    trackAudio_[i]->Update(cameraOrigin.SquaredDistanceTo(trackAudio_[i]->pos));
}

void RTrack::OpenSoundOutputs() {
  for (int32_t i = 0; i < trackAudioCount_; i++) trackAudio_[i]->OpenOutput();
}
