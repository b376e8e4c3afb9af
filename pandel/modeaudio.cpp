// Mode 5: the track's ambient sound sources.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rtrackaudio.h"
#include "engine/track/rtrackvrml.h"

namespace {

const char *const AUDIO_CAPTIONS[] = {
    "Create source at camera",
    "Create source at selection",
    "Move audio to selection",
    "Edit radius",
    "Goto source",
    "Select sample",
    nullptr,
};

int selectedAudio = -1;

} // namespace

void AudioActivate() { SetOpCaptions(AUDIO_CAPTIONS); }

void AudioClearSelection() { selectedAudio = -1; }

void AudioHud() {
  RTrack *t = editor.track;
  if (t && selectedAudio >= 0 && selectedAudio < t->GetTrackAudioCount() &&
      t->GetTrackAudio(selectedAudio))
    HUDLineF("Current audio: #%d (%s)", selectedAudio,
             t->GetTrackAudio(selectedAudio)->sample.GetCString());
  else
    HUDLine("Current audio: <none selected>");
}

void AudioPaint(int) {
  if (RTrack *t = editor.track) t->PaintTrackAudio();
}
