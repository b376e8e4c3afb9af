// The editor's shared state: what every part of the editor reads and
// writes (the settings, the window's layout, the view, the camera the engine
// renders through, the track object, the current mode, the pick line, the
// keys held), and the editor object that holds it with one object a mode.
// The start-up that builds it all is editor.h.
#pragma once

#include "editormode.h"
#include "editormodes.h"

#include "kzm/math/dvector3.h"
#include "vendax/image/qrect.h"

#include <memory>
#include <string>

class DCameraAnimated;
class DDirector;
class DFPS;
class DRail;
class EditorView;
class AnimMode;
class CameraPreviews;
class PositionsMode;
class SplinesMode;
class ModelPropsMode;
class KeyframesMode;
class TrackCamsMode;
class AudioMode;
class TrafficMode;
class QFont;
class QInfo;
class QProgressDialog;
class QTitleBar;
class RCar;
class RTrackVRML;

struct EditorState {
  QInfo *settings = nullptr;             // pandel.ini, also the application's settings
  QRect viewRect{15, 32, 512, 512};      // the 3-D view's place in the window
  int outputWidth = 0, outputHeight = 0; // the application's output
  EditorView *view = nullptr;
  DCameraAnimated *camera = nullptr; // through which the engine renders
  DRail *rail = nullptr;
  DDirector *director = nullptr;
  RCar *defaultCar = nullptr;
  RTrackVRML *track = nullptr; // the engine's current track, borrowed; null while none exists
  bool trackReady = false;     // a track loaded without failure
  DFPS *fps = nullptr;
  QFont *hudFont = nullptr;
  QTitleBar *titleBar = nullptr;
  int mode = 0;
  bool snapToVertex = false;
  DVector3 pickStart, pickEnd; // the pick line
  int selectedSpline = -1;
  float rolloff = 0;      // audio.rolloff_factor of the engine's settings
  bool keyHeld[256] = {}; // by the low 8 bits of a key's code
  // Pressed since the view's last step: a tap between two frames still
  // counts as held for one step.
  bool keyPressed[256] = {};
  bool hudTextVisible = true;
  // The mouse as the event procedure last saw it.
  struct Mouse {
    int buttons = 0;        // bit b - 1 while button b is down
    int x = 0, y = 0;       // the last press or motion
    int pressModifiers = 0; // at the last press
  } mouse;
  // The track object's file state: the load's progress dialog while it
  // runs, the changed flag, and what a save would have written right after
  // the last load or save.
  QProgressDialog *loadProgress = nullptr;
  bool trackChanged = false;
  std::string unchangedTrackText;
  float farPlane = -1;            // gfx.visibility, read at the first projection
  char dofImportFilter[256] = {}; // the last filter of the DOF import (I)
  int hudX = 0, hudY = 0;         // where the next HUD line goes
};

// The editor: the shared state and the eight modes, made with it and
// living as long.
class Editor : public EditorState {
public:
  Editor();
  ~Editor();
  Editor(const Editor &) = delete;
  Editor &operator=(const Editor &) = delete;

  EditorMode &Mode(int index) { return *modes_[index]; } // 0..MODE_COUNT-1
  EditorMode &CurrentMode() { return *modes_[mode]; }
  EditorWidgets widgets;
  CameraPreviews &Previews() { return *previews_; }
  AnimMode &Anim();
  PositionsMode &Positions();
  SplinesMode &Splines();
  ModelPropsMode &ModelProps();
  KeyframesMode &Keyframes();
  TrackCamsMode &TrackCams();
  AudioMode &Audio();
  TrafficMode &Traffic();

private:
  std::unique_ptr<EditorMode> modes_[MODE_COUNT];
  std::unique_ptr<CameraPreviews> previews_;
};
extern Editor editor;
