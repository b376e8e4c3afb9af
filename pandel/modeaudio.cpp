/*
 * Edits the sound sources of the loaded track through one shared index, selectedAudio_, which the
 * operations, the page keys and the on-screen text resolve through SelectedSource. That lookup
 * checks the index against the track's current count, so an outdated index acts like no selection.
 * A new source or a replaced sample goes through AskSample first and FindSourceSample second.
 * After the index changes, MarkSelected has to run to bring the sources' MARKED flags into line.
 */
#include "modeaudio.h"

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

// Listed in the order of Operation's case numbers, so an entry moved here needs its case moved
// too.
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

} // namespace

RTrackAudio *AudioMode::SelectedSource() {
  RTrack *t = editor_.track;
  return t && selectedAudio_ >= 0 && selectedAudio_ < t->GetTrackAudioCount()
             ? t->GetTrackAudio(selectedAudio_)
             : nullptr;
}

int AudioMode::SourceCount() { return editor_.track ? editor_.track->GetTrackAudioCount() : 0; }

// Where the data-file finder puts the sample: as named, else in the track's
// folder or the audio folder, as the track's loader looks. The source is
// heard from then on, as a loaded one is.
void AudioMode::FindSourceSample(RTrackAudio *a, const char *name) {
  a->sample = name;
  a->path = vkFindDataFile(name, editor_.track->GetTrackDir(), "data/audio");
  a->OpenOutput();
}

// A sample name that the track's loader finds a file for, asked again
// until it does; false for Cancel.
bool AudioMode::AskSample(const char *initial, char *name) {
  std::string text = initial;
  for (;;) {
    if (!AskString("Add audio source", "Enter filename of sample", text.c_str(), name))
      return false;
    // The same lookup as in FindSourceSample, so a name accepted here resolves to an existing file
    // there. A rejected name becomes the text of the next prompt.
    const std::string path = vkFindDataFile(name, editor_.track->GetTrackDir(), "data/audio");
    if (QFileExists(path.c_str())) return true;
    ShowError(
        ("Sample " + std::string(name) + " not found in the track's folder or data/audio").c_str());
    text = name;
  }
}

void AudioMode::CreateSource(int pos) {
  RTrack *t = editor_.track;
  if (!t) return;
  char name[256];
  if (!AskSample("ambient.wav", name)) return;
  const int i = AskIndex("Select audio index", t->GetTrackAudioCount(), -1);
  if (i < 0) {
    MarkSelected();
    return;
  }
  // With three sources, 0 to 2 pick an existing one to be placed anew, and 3 makes a new one.
  RTrackAudio *a = i < t->GetTrackAudioCount() ? t->GetTrackAudio(i) : nullptr;
  if (!a) {
    a = new RTrackAudio();
    FindSourceSample(a, name);
    // Past the table's end it would be edited but never saved.
    if (!t->AddTrackAudio(a)) {
      // The track hasn't taken the source, so it is still owned here and has to be freed.
      delete a;
      ShowError(("Too many audio sources (max " + std::to_string(RTrack::MAX_AUDIO) + ")").c_str());
      MarkSelected();
      return;
    }
  }
  selectedAudio_ = i;
  MoveTo(a, pos);
  a->radius = NEW_SOURCE_RADIUS;
  MarkSelected();
}

void AudioMode::EditSourceRadius() {
  RTrackAudio *a = SelectedSource();
  if (!a) return;
  int radius = 0;
  // The dialog takes whole numbers, so a radius of 12.5 is offered as 12.
  if (AskInt("Edit radius", "Enter audio radius", int(a->radius), &radius))
    a->radius = float(radius);
}

void AudioMode::ReplaceSample() {
  RTrackAudio *a = SelectedSource();
  if (!a) return;
  char name[256];
  if (!AskSample(a->sample.GetCString(), name)) return;
  // What played the old sample has no part in the new one.
  delete a->producer;
  // Nulled before FindSourceSample reopens the output, so that nothing reaches the freed producer.
  a->producer = nullptr;
  a->flags &= ~RTrackAudio::PLAYING;
  a->volume = 0;
  FindSourceSample(a, name);
}

void AudioMode::Activate() { SetOpCaptions(AUDIO_CAPTIONS); }

// Leaves the MARKED flags as they are; the next MarkSelected clears them.
void AudioMode::ClearSelection() { selectedAudio_ = -1; }

int AudioMode::Selected() { return SelectedSource() ? selectedAudio_ : -1; }

// A null source is quietly ignored, which lets Operation pass SelectedSource() unchecked; an
// unknown pos is logged and moves nothing.
void AudioMode::MoveTo(RTrackAudio *a, int pos) {
  if (!a) return;
  if (pos == 0) {
    const EditorView &v = *editor_.view;
    a->pos = DVector3(v.x, v.y, v.z);
  } else if (pos == 1) {
    a->pos = editor_.pickStart;
  } else {
    qerr("MoveAudioTo(pos=%d) unknown", pos);
  }
}

void AudioMode::MarkSelected() {
  for (int i = 0; i < SourceCount(); i++) {
    RTrackAudio *a = editor_.track->GetTrackAudio(i);
    a->flags =
        i == selectedAudio_ ? a->flags | RTrackAudio::MARKED : a->flags & ~RTrackAudio::MARKED;
  }
}

void AudioMode::Operation(int i) {
  switch (i) {
    case 0:
      CreateSource(0);
      break;
    case 1:
      CreateSource(1);
      break;
    case 2:
      MoveTo(SelectedSource(), 1);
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

bool AudioMode::Key(int key, QWindow *) {
  // Without a selection both keys pick source 0. Otherwise they step by one and stop at the ends:
  // of three sources, page down on 2 stays at 2 and page up on 0 stays at 0.
  const bool next = key == QK_PAGE_DOWN || (key == QK_PAGE_UP && !SelectedSource());
  if (key != QK_PAGE_UP && key != QK_PAGE_DOWN) return false;
  if (next) {
    if (SelectedSource()) {
      if (selectedAudio_ < SourceCount() - 1) selectedAudio_++;
    } else if (SourceCount() > 0) {
      selectedAudio_ = 0;
    }
  } else if (selectedAudio_ > 0) {
    selectedAudio_--;
  }
  MarkSelected();
  return false;
}

void AudioMode::Hud() {
  if (const RTrackAudio *a = SelectedSource())
    HUDLineF("Current audio: #%d (%s)", selectedAudio_, a->sample.GetCString());
  else
    HUDLine("Current audio: <none selected>");
}

void AudioMode::Paint(int) {
  if (RTrack *t = editor_.track) t->PaintTrackAudio();
}
