#include "engine/track/rtrackaudio.h"

#include "engine/track/rtrack.h"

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
