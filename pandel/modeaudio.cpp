// Mode 5: the track's ambient sound sources. The editor's frame starts the
// sources the view is inside of, so a placement is heard at once.
#include "modes.h"

#include "editorstate.h"
#include "editorask.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editorview.h"

#include "engine/core/vkfiles.h"
#include "engine/track/rtrackaudio.h"
#include "engine/track/rtrackvrml.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"

#include <string>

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

constexpr float NEW_SOURCE_RADIUS = 30;

int selectedAudio = -1;

RTrackAudio *SelectedSource() {
  RTrack *t = editor.track;
  return t && selectedAudio >= 0 && selectedAudio < t->GetTrackAudioCount()
             ? t->GetTrackAudio(selectedAudio)
             : nullptr;
}

int SourceCount() { return editor.track ? editor.track->GetTrackAudioCount() : 0; }

// Where the data-file finder puts the sample: as named, else in the track's
// folder or the audio folder, as the track's loader looks. The source is
// heard from then on, as a loaded one is.
void FindSourceSample(RTrackAudio *a, const char *name) {
  a->sample = name;
  a->path = vkFindDataFile(name, editor.track->GetTrackDir(), "data/audio");
  a->OpenOutput();
}

// A sample name that the track's loader finds a file for, asked again
// until it does; false for Cancel.
bool AskSample(const char *initial, char *name) {
  std::string text = initial;
  for (;;) {
    if (!AskString("Add audio source", "Enter filename of sample", text.c_str(), name))
      return false;
    const std::string path = vkFindDataFile(name, editor.track->GetTrackDir(), "data/audio");
    if (QFileExists(path.c_str())) return true;
    ShowError(
        ("Sample " + std::string(name) + " not found in the track's folder or data/audio").c_str());
    text = name;
  }
}

void CreateSource(int pos) {
  RTrack *t = editor.track;
  if (!t) return;
  char name[256];
  if (!AskSample("ambient.wav", name)) return;
  const int i = AskIndex("Select audio index", t->GetTrackAudioCount(), -1);
  if (i < 0) {
    AudioMarkSelected();
    return;
  }
  RTrackAudio *a = i < t->GetTrackAudioCount() ? t->GetTrackAudio(i) : nullptr;
  if (!a) {
    a = new RTrackAudio();
    FindSourceSample(a, name);
    // Past the table's end it would be edited but never saved.
    if (!t->AddTrackAudio(a)) {
      delete a;
      ShowError(("Too many audio sources (max " + std::to_string(RTrack::MAX_AUDIO) + ")").c_str());
      AudioMarkSelected();
      return;
    }
  }
  selectedAudio = i;
  AudioMoveTo(a, pos);
  a->radius = NEW_SOURCE_RADIUS;
  AudioMarkSelected();
}

void EditSourceRadius() {
  RTrackAudio *a = SelectedSource();
  if (!a) return;
  int radius = 0;
  if (AskInt("Edit radius", "Enter audio radius", int(a->radius), &radius))
    a->radius = float(radius);
}

void ReplaceSample() {
  RTrackAudio *a = SelectedSource();
  if (!a) return;
  char name[256];
  if (!AskSample(a->sample.GetCString(), name)) return;
  // What played the old sample has no part in the new one.
  delete a->producer;
  a->producer = nullptr;
  a->flags &= ~RTrackAudio::PLAYING;
  a->volume = 0;
  FindSourceSample(a, name);
}

} // namespace

void AudioActivate() { SetOpCaptions(AUDIO_CAPTIONS); }

void AudioClearSelection() { selectedAudio = -1; }

int AudioSelected() { return SelectedSource() ? selectedAudio : -1; }

void AudioMoveTo(RTrackAudio *a, int pos) {
  if (!a) return;
  if (pos == 0) {
    const EditorView &v = *editor.view;
    a->pos = DVector3(v.x, v.y, v.z);
  } else if (pos == 1) {
    a->pos = editor.pickStart;
  } else {
    qerr("MoveAudioTo(pos=%d) unknown", pos);
  }
}

void AudioMarkSelected() {
  for (int i = 0; i < SourceCount(); i++) {
    RTrackAudio *a = editor.track->GetTrackAudio(i);
    a->flags =
        i == selectedAudio ? a->flags | RTrackAudio::MARKED : a->flags & ~RTrackAudio::MARKED;
  }
}

void AudioOp(int i) {
  switch (i) {
    case 0:
      CreateSource(0);
      break;
    case 1:
      CreateSource(1);
      break;
    case 2:
      AudioMoveTo(SelectedSource(), 1);
      break;
    case 3:
      EditSourceRadius();
      break;
    case 4:
      if (RTrackAudio *a = SelectedSource()) SetViewPosition(a->pos);
      break;
    case 5:
      ReplaceSample();
      break;
    default:
      break;
  }
}

bool AudioKey(int key, QWindow *) {
  const bool next = key == QK_PAGE_DOWN || (key == QK_PAGE_UP && !SelectedSource());
  if (key != QK_PAGE_UP && key != QK_PAGE_DOWN) return false;
  if (next) {
    if (SelectedSource()) {
      if (selectedAudio < SourceCount() - 1) selectedAudio++;
    } else if (SourceCount() > 0) {
      selectedAudio = 0;
    }
  } else if (selectedAudio > 0) {
    selectedAudio--;
  }
  AudioMarkSelected();
  return false;
}

void AudioHud() {
  if (const RTrackAudio *a = SelectedSource())
    HUDLineF("Current audio: #%d (%s)", selectedAudio, a->sample.GetCString());
  else
    HUDLine("Current audio: <none selected>");
}

void AudioPaint(int) {
  if (RTrack *t = editor.track) t->PaintTrackAudio();
}
