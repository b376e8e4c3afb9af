// Mode 5, ambient sounds: the track's sound sources, made at the view or at
// the pick start. The editor's frame starts the sources the view is inside
// of, so a placement is heard at once.
#pragma once

#include "editormode.h"

class Editor;
struct RTrackAudio;

class AudioMode final : public EditorMode {
public:
  explicit AudioMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Ambient sounds (F6)"; }
  void Activate() override;
  void Operation(int i) override;
  bool Key(int key, QWindow *) override;
  void Hud() override;
  void Paint(int) override;

  void ClearSelection();
  int Selected(); // -1: none
  // pos 0: the view's position, 1: the pick start.
  void MoveTo(RTrackAudio *a, int pos);
  void MarkSelected(); // flag bit 0 on the selected source only

private:
  RTrackAudio *SelectedSource();
  int SourceCount();
  void FindSourceSample(RTrackAudio *a, const char *name);
  bool AskSample(const char *initial, char *name);
  void CreateSource(int pos);
  void EditSourceRadius();
  void ReplaceSample();

  Editor &editor_;
  int selectedAudio_ = -1;
};
