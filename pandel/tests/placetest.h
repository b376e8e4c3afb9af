// What the placing modes' tests share: the editor on the sample oval, its
// special.ini put back and the track reloaded before each test; answers
// for the editor's dialogs; the operation buttons; and a picture of one
// mode's 3-D paint seen from above, read back from the window.
#pragma once

#include "editortest.h"
#include "splinetest.h"

#include "editormodes.h"
#include "editortrack.h"
#include "editorview.h"
#include "modes.h"
#include "placemodes.h"

#include "engine/track/rtrackvrml.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"

#include "kzm/gl/dpipe.h"
#include "kzm/gl/drendererlink.h"
#include "platform/gl/pgl.h"

#include <functional>
#include <string>
#include <vector>

namespace ptest {

constexpr int SHIFT = QApp::MOD_SHIFT;
inline const std::string OVAL = "data/tracks/oval/";

inline void Answer(const char *text) { PTestQueueAnswer(true, text); }
inline void Cancel() { PTestQueueAnswer(false, nullptr); }
inline void Op(int i) { etest::ClickWidget(editor.widgets.ops[i]); }
inline bool Key(int key) { return etest::PressKey(key); }

inline void SetView(const DVector3 &p, float yaw = 0, float pitch = 0, float roll = 0,
                    float fov = 50) {
  EditorView *v = editor.view;
  v->x = p.x, v->y = p.y, v->z = p.z;
  v->yaw = yaw, v->pitch = pitch, v->roll = roll, v->fov = fov;
}
inline DVector3 ViewPos() { return DVector3(editor.view->x, editor.view->y, editor.view->z); }

inline void SetPick(const DVector3 &start, const DVector3 &end) {
  editor.pickStart = start;
  editor.pickEnd = end;
}

class OvalEditing : public etest::EditorOnOvalSuite {
protected:
  static void SetUpTestSuite() {
    EditorOnOvalSuite::SetUpTestSuite();
    if (started_) pristine_ = vtest::ReadFileBytes(OVAL + "special.ini");
  }
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    editor.Previews().StopCameraPreviews();
    vtest::WriteFileBytes(OVAL + "special.ini", pristine_);
    // Loaded without Shift+L's question: the last test's edits go.
    LoadTrack();
    ASSERT_TRUE(editor.trackReady);
    app->SetModifiers(0);
    editor.TrackCams().ClearSelection();
    editor.selectedSpline = -1;
    transcript_.Take();
  }
  // Shift+S, its "Track saved." taken; then Shift+L: what the files hold.
  void SaveAndReload() {
    Answer(nullptr);
    Key(SHIFT | 'S');
    ASSERT_EQ(transcript_.TakeDialogs(), std::vector<std::string>{"Notice | Track saved. -> OK"});
    Key(SHIFT | 'L');
    ASSERT_TRUE(editor.trackReady);
  }
  // The mode's own HUD lines of one frame.
  std::vector<std::string> ModeHudLines() { return transcript_.ModeHudOfOneFrame(); }

  static inline std::string pristine_;
  etest::Transcript transcript_;
};

// A picture of what paint draws, on black: from straight above (world x
// -20..20 left to right, z -20..20 top to bottom) or from the front (x
// and y).
class Picture {
public:
  enum Side { ABOVE, FRONT };
  Picture(Side side, const std::function<void()> &paint) : side_(side) {
    w_ = editor.outputWidth;
    h_ = editor.outputHeight;
    glViewport(0, 0, w_, h_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-20, 20, -20, 20, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (side == ABOVE) glRotatef(90, 1, 0, 0); // y up in the world is towards the eye
    // Whatever the last frame left: the drawing starts from plain state.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    for (GLenum cap : {GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_BLEND, GL_CULL_FACE,
                       GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_FILL})
      glDisable(cap);
    if (DPipe *pipe = kzmGetActivePipe()) pipe->Sync();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    paint();
    glFinish();
    rgb_.resize(size_t(w_) * size_t(h_) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w_, h_, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
  }
  struct Rgb {
    int r, g, b;
  };
  // The pixel at (x, z) from above, (x, y) from the front.
  Rgb At(float x, float z) const {
    // Turned to face down, the view has world z growing downwards.
    const float up = side_ == ABOVE ? -z : z;
    const int px = int((x + 20) / 40 * float(w_)), py = int((up + 20) / 40 * float(h_));
    if (px < 0 || py < 0 || px >= w_ || py >= h_) return {-1, -1, -1};
    const size_t i = (size_t(py) * size_t(w_) + size_t(px)) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }
  // How many pixels within r metres of (x, z) pass the test.
  int Count(float x, float z, float r, const std::function<bool(Rgb)> &test) const {
    int n = 0;
    const float step = 40.0f / float(w_);
    for (float dx = -r; dx <= r; dx += step)
      for (float dz = -r; dz <= r; dz += step) {
        const Rgb c = At(x + dx, z + dz);
        if (c.r >= 0 && test(c)) n++;
      }
    return n;
  }

private:
  Side side_;
  int w_ = 0, h_ = 0;
  std::vector<unsigned char> rgb_;
};

inline bool Green(Picture::Rgb c) { return c.r < 60 && c.g > 200 && c.b < 60; }
inline bool Blue(Picture::Rgb c) { return c.r < 60 && c.g < 60 && c.b > 200; }
inline bool Yellow(Picture::Rgb c) { return c.r > 200 && c.g > 200 && c.b < 60; }
inline bool White(Picture::Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }
inline bool Red(Picture::Rgb c) { return c.r > 200 && c.g < 60 && c.b < 60; }
inline bool Magenta(Picture::Rgb c) { return c.r > 200 && c.g < 60 && c.b > 200; }
inline bool Pink(Picture::Rgb c) {
  return c.r > 200 && c.g > 150 && c.g < 210 && c.b > 150 && c.b < 210;
}
inline bool CubePink(Picture::Rgb c) { return c.r > 200 && c.g < 140 && c.b > 200; }
inline bool Black(Picture::Rgb c) { return c.r < 20 && c.g < 20 && c.b < 20; }

} // namespace ptest
