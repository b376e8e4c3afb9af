/*
 * Draws the editor's overlay with immediate-mode GL and canvas text. PaintHUD first paints the
 * current mode and the pick line in the scene, then the text block: HUDBegin sets a text place in
 * the shared editor state, and HUDLine and HUDLineF draw there and move it down, so the mode's
 * lines continue below the common ones. PaintPanels is a separate pass that derives its strips
 * from the same layout functions as the buttons.
 */
#include "editorhud.h"

#include "editorstate.h"
#include "editormodes.h"
#include "editorview.h"

#include "engine/manager/rmanager.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/gl/dfps.h"
#include "kzm/gl/dtexfont.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include "platform/gl/pgl.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

constexpr int HUD_LINE_HEIGHT = 16;

// Null until the app, its shell and the shell's canvas exist, so callers test the result before
// they draw.
QCanvas *MainCanvas() {
  QShell *shell = app ? app->GetShell() : nullptr;
  return shell ? shell->GetCanvas() : nullptr;
}

// Every vertex of every track model, for snapping.
void PaintTrackVertices(RTrackVRML *track) {
  // Without the depth test, vertices behind other geometry show as well.
  glDisable(GL_DEPTH_TEST);
  glPointSize(2);
  glColor3f(0, 1, 0);
  glBegin(GL_POINTS);
  for (int i = 0; i < track->GetNodeCount(); i++) {
    const DGeode *model = track->GetNodeModel(i);
    if (!model) continue;
    for (int g = 0; g < model->GetGeobCount(); g++) {
      const DGeob *geob = model->GetGeob(g);
      if (!geob) continue;
      // The smaller of the declared count and the stored triples bounds the loop: 10 declared
      // vertices with 24 floats give 8 points.
      const int n = std::min(geob->GetVertexCount(), int(geob->positions.size() / 3));
      for (int v = 0; v < n; v++) glVertex3fv(&geob->positions[size_t(v) * 3]);
    }
  }
  glEnd();
  glPointSize(1);
  glEnable(GL_DEPTH_TEST);
}

// The pick line: both ends raised by one unit and joined.
void PaintPickLine() {
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  const DVector3 &a = editor.pickStart, &b = editor.pickEnd;
  glBegin(GL_LINES);
  // Each colour holds for the two vertices after it: a white post at the start, a yellow one at
  // the end, pale yellow for the join of their tops.
  glColor3f(1, 1, 1);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(a.x, a.y + 1, a.z);
  glColor3f(1, 1, 0);
  glVertex3f(b.x, b.y, b.z);
  glVertex3f(b.x, b.y + 1, b.z);
  glColor3f(1, 1, 0.5f);
  glVertex3f(a.x, a.y + 1, a.z);
  glVertex3f(b.x, b.y + 1, b.z);
  glEnd();
}

} // namespace

void PaintHUD(int flags) {
  QCanvas *canvas = MainCanvas();
  if (canvas) canvas->Select();
  RManager *m = RMGR;
  if (m && m->GetTrack() && m->GetTrack()->GetMovables()) m->GetTrack()->GetMovables()->Update();
  if (m && m->worldScene) static_cast<WorldRenderer *>(m->worldScene->GetRenderer())->ResetState();
  if (editor.track) {
    editor.CurrentMode().Paint(flags);
    if (editor.snapToVertex) PaintTrackVertices(editor.track);
    PaintPickLine();
  }

  // Both matrices are saved because HUDBegin switches the canvas to 2-D. The pops stand outside
  // the text condition, as the pushes do, so the stacks stay balanced when no text is drawn.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (editor.fps) editor.fps->AddFrame();
  const int held = app ? app->GetModifiers() : 0;
  // The text is left out only while Shift and Ctrl are held together; one of them alone does not
  // equal the full mask, and other modifiers are masked away.
  if ((held & (QApp::MOD_SHIFT | QApp::MOD_CTRL)) != (QApp::MOD_SHIFT | QApp::MOD_CTRL)) {
    HUDBegin();
    const EditorView *v = editor.view;
    const DVector3 &a = editor.pickStart, &b = editor.pickEnd;
    const DVector3 d(b.x - a.x, b.y - a.y, b.z - a.z);
    HUDLineF("FPS: %.2f", editor.fps ? editor.fps->GetFPS() : 0.0f);
    HUDLineF("Camera pos: %.2f %.2f %.2f", v->x, v->y, v->z);
    HUDLineF("Camera angle: pitch %.2f yaw %.2f roll %.2f", v->pitch, v->yaw, v->roll);
    HUDLineF("Camera FOV: %.1f", v->fov);
    HUDLineF("Camera mode: %s", v->GetModeName());
    HUDLineF("Pick line: (%.2f, %.2f, %.2f) - delta (%.2f, %.2f, %.2f) - Length: %.2f", a.x, a.y,
             a.z, d.x, d.y, d.z, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    // The blank line takes the seventh place, so the mode's first line stands at viewRect.y + 5 +
    // 7 * 16, which is viewRect.y + 117.
    HUDLine("");
    editor.CurrentMode().Hud();
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void HUDBegin() {
  // The place is set before the canvas test, so it starts from the top in each pass even with
  // nothing to draw on.
  editor.hudY = editor.viewRect.y + 5;
  editor.hudX = editor.viewRect.x + 15;
  QCanvas *canvas = MainCanvas();
  if (!canvas) return;
  canvas->Set2D();
  canvas->SetColor(255, 255, 255, 255);
  if (editor.hudFont) {
    canvas->SetFont(editor.hudFont);
    if (DTexFont *font = editor.hudFont->GetTexFont()) font->SetColor(QColor(255, 0, 0, 255));
  }
}

void HUDLine(const char *text) {
  QCanvas *canvas = MainCanvas();
  if (editor.hudTextVisible) {
    PTestShowLine(text);
    if (canvas && editor.hudFont) {
      // The black copy, two pixels right and down, must come first: the white text then covers it
      // and leaves a shadow.
      canvas->SetColor(0, 0, 0, 255);
      canvas->Text(text, editor.hudX + 2, editor.hudY + 2);
      canvas->SetColor(255, 255, 255, 255);
      canvas->Text(text, editor.hudX, editor.hudY);
    }
  }
  editor.hudY += HUD_LINE_HEIGHT;
}

void HUDLineF(const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer text to 1023 characters and still terminates it.
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  HUDLine(line);
}

void PaintPanels() {
  QCanvas *canvas = MainCanvas();
  if (!canvas) return;
  canvas->Select();
  canvas->Set2D();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  canvas->Blend(true);
  canvas->SetColor(255, 255, 255, 230);
  const int width = canvas->GetWidth(), height = canvas->GetHeight();
  const QRect &view = editor.viewRect;
  // The 10 taken off cancels the gap that MenuButtonRect adds, so the strip starts at the view's
  // bottom edge: y 600 for a view of 800 x 600 at the origin.
  const int bottomTop = MenuButtonRect(view, 0).y - 10;
  canvas->Rectfill(0, bottomTop, width, height - bottomTop);
  const int sideLeft = ModeButtonRect(view, 0).x - 10;
  // Ends where the bottom strip begins; an overlap would be blended twice and look denser.
  canvas->Rectfill(sideLeft, 0, width - sideLeft, bottomTop);
  canvas->Blend(false);
  // A canvas from MainCanvas implies a non-null app. The widgets are painted last so that they lie
  // on the strips.
  if (QWindowManager *wm = app->GetWindowManager()) wm->PaintAll();
}
