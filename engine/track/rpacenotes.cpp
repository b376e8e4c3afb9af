/*
 * Shows, edits and stores notes that each cover a stretch of lap distance. Update picks the notes
 * covering a distance and leaves their indices in shown, which Paint and the edit keys read later.
 * Editing changes the note table in place, and the changes reach the settings only through Save.
 * Both shown and editing hold table indices, so code that moves or replaces notes has to reset the
 * ones that may no longer fit.
 */
#include "engine/track/rpacenotes.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkscreen.h"
#include "kzm/gl/dbitmaptexture.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

namespace {

// The order is part of the data: saved notes hold an index into this table, and the edit keys
// compute it as side * 5 + digit. Left is 0 to 4, right 5 to 9, start 10 and finish 11.
const char *const IMAGE_NAMES[RPacenotes::IMAGES] = {"l1", "l2", "l3", "l4", "l5",    "r1",
                                                     "r2", "r3", "r4", "r5", "start", "finish"};

const char *const STARTED = "Pacenote started. Use Shift-E to define end.\n";
const char *const IMAGE_KEYS = "L/R and 1-5 to define image. Shift-S to save.\n";

} // namespace

RPacenotes::RPacenotes() {
  // Without settings the defaults from the class declaration stay.
  if (QInfo *info = RCTX->info) {
    x = info->GetFloat("pacenotes.x", 400);
    y = info->GetFloat("pacenotes.y", 40);
    width = info->GetFloat("pacenotes.wid", 100);
    height = info->GetFloat("pacenotes.hgt", 100);
  }
  for (int i = 0; i < IMAGES; i++) {
    char path[256];
    snprintf(path, sizeof path, "data/images/pacenotes/%s.tga", IMAGE_NAMES[i]);
    // The first picture that is missing or fails to load ends the loop. Later slots stay null, and
    // Paint draws nothing for them.
    if (!QFileExists(path)) break;
    DBitMapTexture *t = new DBitMapTexture();
    if (!t->LoadFromFile(path)) {
      delete t;
      break;
    }
    images[i] = t;
  }
}

RPacenotes::~RPacenotes() { ReleaseImages(); }

void RPacenotes::ReleaseImages() {
  for (DBitMapTexture *&t : images) {
    // The texture is deleted only when Detach returns true. The slot is nulled either way, so a
    // second call finds nothing to release.
    if (t && t->Detach()) delete t;
    t = nullptr;
  }
}

void RPacenotes::Load(QInfo *info) {
  int n = info->GetInt("pacenotes.count", 0);
  if (n > MAX_NOTES) {
    qwarn("Pacenotes: file indicates %d notes, max=%d", n, int(MAX_NOTES));
    n = MAX_NOTES;
  }
  // A negative count would make the next new note land in front of the table.
  if (n < 0) n = 0;
  for (int i = 0; i < n; i++) {
    char key[64];
    snprintf(key, sizeof key, "pacenotes.pacenote%d.start", i);
    notes[i].start = info->GetFloat(key, 0);
    snprintf(key, sizeof key, "pacenotes.pacenote%d.end", i);
    notes[i].end = info->GetFloat(key, 0);
    snprintf(key, sizeof key, "pacenotes.pacenote%d.image", i);
    // An image number out of the table would index past the pictures (and
    // one beyond an int cannot even be converted).
    const float image = info->GetFloat(key, 0);
    // The test comes before the conversion and also fails for NaN, which becomes 0. A fraction is
    // cut off, so 7.9 gives image 7.
    notes[i].image = image >= 0 && image < float(IMAGES) ? int(image) : 0;
  }
  count = n;
  // The old indices belong to the previous notes and could lie beyond the new count.
  ClearShown();
}

void RPacenotes::Save(QInfo *info) {
  info->SetInt("pacenotes.count", count);
  // Keys of notes beyond count are not removed here; Load does not read them, because it stops at
  // the stored count.
  for (int i = 0; i < count; i++) {
    char key[64];
    snprintf(key, sizeof key, "pacenotes.pacenote%d.start", i);
    info->SetFloat(key, notes[i].start);
    snprintf(key, sizeof key, "pacenotes.pacenote%d.end", i);
    info->SetFloat(key, notes[i].end);
    snprintf(key, sizeof key, "pacenotes.pacenote%d.image", i);
    info->SetInt(key, notes[i].image);
  }
  info->Write();
}

// The start is included and the end is not: with notes 100 to 200 and 200 to 300, distance 200
// shows only the second. When more than three notes cover the distance, the earliest in the table
// win.
void RPacenotes::Update(float d) {
  int slot = 0;
  for (int i = 0; i < count && slot < SHOWN; i++)
    if (notes[i].start <= d && d < notes[i].end) shown[slot++] = i;
  for (; slot < SHOWN; slot++) shown[slot] = -1;
}

void RPacenotes::ClearShown() {
  for (auto &s : shown) s = -1;
}

void RPacenotes::Paint() {
  if (!(RCTX->flags & RMF_MINIMAP)) return;
  if (!app || !app->GetShell()) return;
  const float windowHeight = float(app->GetShell()->GetHeight());
  const float sx = vkScaleScreenX(x), sy = vkScaleY(y);
  const float step = vkScaleWidth(10) + width;
  int slots[SHOWN];
  // The car step may change shown during painting, so the row's width and its pictures are both
  // taken from this one copy.
  for (int i = 0; i < SHOWN; i++) slots[i] = shown[i];
  // Update fills slots from the front, so the last filled slot gives the number of pictures. With
  // none filled k is 1, but the loop draws nothing.
  int k = slots[2] >= 0 ? 3 : slots[1] >= 0 ? 2 : 1;
  // Centres the row on sx, counting a gap after each picture. With a step of 110, three pictures
  // start 165 to the left of sx.
  float left = sx - float(k) * step / 2;
  // GL's y runs upward here, so the distance from the top of the window is turned round.
  const float top = windowHeight - sy;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_LIGHTING);
  glColor4f(1, 1, 1, 1);
  for (int i = 0; i < SHOWN; i++) {
    if (slots[i] < 0) continue;
    DBitMapTexture *t = images[notes[slots[i]].image];
    if (t) {
      // Only the picture's corner of a texture padded to powers of two.
      float s = t->GetWidth() ? float(t->GetImageWidth()) / float(t->GetWidth()) : 1;
      float u = t->GetHeight() ? float(t->GetImageHeight()) / float(t->GetHeight()) : 1;
      t->Select();
      glBegin(GL_QUADS);
      glTexCoord2f(0, u), glVertex2f(left, top);
      glTexCoord2f(s, u), glVertex2f(left + width, top);
      glTexCoord2f(s, 0), glVertex2f(left + width, top - height);
      glTexCoord2f(0, 0), glVertex2f(left, top - height);
      glEnd();
    }
    // A note whose picture is missing still takes its place in the row; an empty slot does not.
    left += step;
  }
  glDisable(GL_TEXTURE_2D);
}

void RPacenotes::StartEditing() {
  flags |= FLAG_EDIT;
  RCTX->ConsolePrint("Pacenotes edit mode ON. Use 'pacenotes exit' to end editing.\n");
}

void RPacenotes::StopEditing() {
  flags &= ~FLAG_EDIT;
  RCTX->ConsolePrint("Pacenotes edit mode OFF.\n");
}

void RPacenotes::PrintCurrent() {
  if (editing < 0) {
    RCTX->ConsolePrint("No current pacenote.\n");
    return;
  }
  const RPacenote &n = notes[editing];
  RCTX->ConsolePrint("Pacenote %d/%d: start %.2f, end %.2f, image %d\n", editing, count,
                     double(n.start), double(n.end), n.image);
}

void RPacenotes::ApplyEditImage() {
  if (editing < 0) {
    RCTX->ConsolePrint("No pacenote currently active to modify; Shift-S to start one.\n");
    return;
  }
  // R then 3 gives side 1 and digit 2, so 1 * 5 + 2 = 7, the picture r3. Until both a side and a
  // digit are known the note gets image 0.
  notes[editing].image = editSide == -1 || editDigit == -1 ? 0 : editSide * 5 + editDigit;
  PrintCurrent();
}

bool RPacenotes::OnKey(const QEvent *event) {
  if (!(flags & FLAG_EDIT) || event->type != QEVENT_KEY_PRESS) return false;
  RCar *car = RCTX->GetLocalCar();
  if (!car) return false;
  const float here = car->telemetry ? car->telemetry->longDistanceLap : 0;
  const int key = event->key;
  const int plain = key & ~QKEY_MODIFIERS;
  const bool shift = key & QKEY_SHIFT, ctrl = key & QKEY_CTRL;
  if (key == QK_ESCAPE) {
    RCTX->ExecCommand("pacenotes exit");
    return true;
  }
  if (key == QK_SPACE) {
    PrintCurrent();
    RCTX->ConsolePrint("note1=%d\n", int(shown[0]));
    // Space only prints, and is reported as not handled.
    return false;
  }
  if (!shift && !ctrl) {
    // Digits and sides can be pressed in either order, as each key keeps the other half. F and S
    // set both halves, since finish and start have no side.
    if (plain >= '1' && plain <= '5')
      editDigit = plain - '1';
    else if (plain == 'F')
      editDigit = 11, editSide = 0;
    else if (plain == 'L')
      editSide = 0;
    else if (plain == 'R')
      editSide = 1;
    else if (plain == 'S')
      editDigit = 10, editSide = 0;
    else
      return false;
    ApplyEditImage();
    return true;
  }
  if (shift && !ctrl) {
    const int first = shown[0];
    switch (plain) {
      case QK_DELETE:
        if (first < 0) {
          RCTX->ConsolePrint("No pacenote currently active to delete.\n");
        } else {
          // Closing the gap renumbers the later notes. The lock and the shown indices are dropped
          // below because they could now name a different note; the next Update fills shown again.
          for (int i = first; i < count - 1; i++) notes[i] = notes[i + 1];
          count--;
          editing = -1;
          ClearShown();
          RCTX->ConsolePrint("Pacenote deleted.\n");
        }
        return true;
      case 'E':
        if (editing < 0) {
          RCTX->ConsolePrint("No pacenote was being edited.\n");
        } else {
          RCTX->ConsolePrint("Pacenote end defined and unlocked.\n");
          notes[editing].end = here;
          PrintCurrent();
          editing = -1;
        }
        return true;
      case 'M':
        if (first < 0) {
          RCTX->ConsolePrint("No pacenote currently active to modify.\n");
        } else {
          editing = first;
          RCTX->ConsolePrint("Modifying/locking to pacenote %d.\n", first);
          // Splits the image back into its halves, 7 into side 1 and digit 2, so the next key
          // changes just one of them.
          editSide = notes[first].image / 5;
          editDigit = notes[first].image % 5;
          RCTX->ConsolePrint("%s", STARTED);
          RCTX->ConsolePrint("%s", IMAGE_KEYS);
          PrintCurrent();
        }
        return true;
      case 'S':
        // With a note locked, Shift-S moves its start; otherwise it opens a new note and locks it.
        if (editing >= 0) {
          RCTX->ConsolePrint("Setting start of existing note.\n");
          notes[editing].start = here;
        } else if (count >= MAX_NOTES) {
          RCTX->ConsolePrint("Out of pacenotes. Max=%d\n", int(MAX_NOTES));
        } else {
          editing = count++;
          // The provisional end 1000 m ahead lets the note show while it is being driven, until
          // Shift-E sets the real one.
          notes[editing] = {here, here + 1000, 0};
          editSide = 0, editDigit = 0;
          RCTX->ConsolePrint("%s", STARTED);
          RCTX->ConsolePrint("%s", IMAGE_KEYS);
          PrintCurrent();
        }
        return true;
      default:
        return false;
    }
  }
  if (ctrl && !shift && plain == 'S') {
    RCTX->ConsolePrint("Saving pacenotes.\n");
    // The object keeps no pointer to the settings its notes came from, so saving goes through the
    // console.
    RCTX->ExecCommand("pacenotes save");
    return true;
  }
  return false;
}
