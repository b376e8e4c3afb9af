/*
 * Asks the user for an index, a text or a number through the toolkit's modal string dialog, and
 * reports errors in a message box. The index questions share one loop, which repeats until the
 * answer is valid or cancelled; they differ in what an empty answer means. The text and number
 * questions edit a local buffer and write the caller's variable only after OK, so Cancel leaves it
 * untouched.
 */
#include "editorask.h"

#include "kzm/math/dmatrix4.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/eval.h"
#include "vendax/core/log.h"

#include "platform/gl/pgl.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int INDEX_TEXT = 128, NUMBER_TEXT = 80, STRING_TEXT = 256;
// One callback for the whole program; while it is null, ShowError only logs and shows its box.
void (*errorCallback)(const char *text) = nullptr;

enum IndexChoice { NEW_OFFERED, TABLE_FULL, EXISTING_ONLY };

// Returns -1 only for Cancel. With NEW_OFFERED an empty answer returns count, the index just past
// the last entry: with 5 entries it gives 5, while typing 5 is out of range.
int AskIndexOf(const char *label, int count, int current, IndexChoice choice) {
  char prompt[512];
  if (count <= 0)
    snprintf(prompt, sizeof prompt, "%s (none existing yet)", label);
  else if (choice == NEW_OFFERED)
    snprintf(prompt, sizeof prompt, "%s (0..%d) (empty=new)", label, count - 1);
  else if (choice == TABLE_FULL)
    snprintf(prompt, sizeof prompt, "%s (0..%d) (full: no new one)", label, count - 1);
  else
    snprintf(prompt, sizeof prompt, "%s (0..%d)", label, count - 1);
  char text[INDEX_TEXT] = {};
  // A current of -1 leaves the field empty, so with NEW_OFFERED a plain OK asks for a new entry.
  if (current != -1) snprintf(text, sizeof text, "%d", current);
  for (;;) {
    if (QStringDlg("Enter an index", prompt, text, sizeof text) != QStringDialog::RESULT_OK)
      return -1;
    if (text[0] == 0 && choice == NEW_OFFERED) return count;
    if (text[0] == 0 && choice == TABLE_FULL) {
      QMessageBox("Error", "The table is full: give the index of one to replace.", 0);
      continue;
    }
    // An empty answer gets here only with EXISTING_ONLY; as -1 it fails the range test and the
    // question is repeated.
    const int n = text[0] ? Eval(text) : -1;
    if (n >= 0 && n < count) return n;
    // OK and Cancel both lead back to the question.
    QMessageBox("Error", "Value out of range.", 0);
  }
}

bool AskNumberText(const char *title, const char *label, char *text, int size) {
  const QRect r{500, 150, 350, 150};
  return QStringDlg(title, label, text, size, 1, &r) == QStringDialog::RESULT_OK;
}

} // namespace

int AskIndex(const char *label, int count, int current) {
  return AskIndex(label, count, current, INT_MAX);
}

int AskIndex(const char *label, int count, int current, int capacity) {
  // With a capacity of 16, a count of 15 still offers a new entry and 16 does not.
  return AskIndexOf(label, count, current, count < capacity ? NEW_OFFERED : TABLE_FULL);
}

int AskExistingIndex(const char *label, int count, int current) {
  if (count <= 0) {
    QMessageBox("Error", "There is none to choose yet.", 1);
    return -1;
  }
  return AskIndexOf(label, count, current, EXISTING_ONLY);
}

bool AskString(const char *title, const char *label, const char *initial, char *out) {
  char text[STRING_TEXT] = {};
  snprintf(text, sizeof text, "%s", initial ? initial : "");
  if (QStringDlg(title, label, text, sizeof text) != QStringDialog::RESULT_OK) return false;
  // Copies the whole buffer whatever the text's length, so out must have room for STRING_TEXT
  // bytes.
  memcpy(out, text, sizeof text);
  return true;
}

bool AskInt(const char *title, const char *label, int initial, int *out) {
  char text[NUMBER_TEXT + 1];
  snprintf(text, sizeof text, "%d", initial);
  if (!AskNumberText(title, label, text, sizeof text)) return false;
  *out = Eval(text);
  return true;
}

bool AskFloat(const char *title, const char *label, float initial, float *out) {
  char text[NUMBER_TEXT + 1];
  // The field holds three decimals: 0.12345 is offered as 0.123, and a plain OK returns that.
  // Unlike AskInt the answer is no expression, as atof stops at the first character that does not
  // fit.
  snprintf(text, sizeof text, "%.3f", initial);
  if (!AskNumberText(title, label, text, sizeof text)) return false;
  *out = float(atof(text));
  return true;
}

void ShowError(const char *text) {
  qmsg("Error '%s'\n", text);
  QMessageBox("Error", text, 1);
  if (errorCallback) errorCallback(text);
}

void SetErrorCallback(void (*callback)(const char *text)) { errorCallback = callback; }

void DumpProjection(const char *label) {
  // Reads the matrix back from OpenGL, so a context must be current.
  DMatrix4 projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  kzmDumpMatrix4(projection, label);
}
