/*
 * Provides the cursor count, the screen-saver switch, the program's path and message boxes.
 * PMessageBox tries its sources of an answer in a fixed order: a scripted answer, the headless
 * preset, the asker of the layer above and last SDL's own box. Each of these paths returns through
 * Noted, so the test log gets the answer whichever source gave it.
 */
#include "platform/window/psystem.h"

#include "platform/window/ptestscript.h"
#include "platform/window/pwindow.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>

namespace {
// Starts at 0, so one hide is enough to hide the cursor, and two hides need two shows to bring it
// back.
int cursorCount = 0;
// Returned as it stands whatever the box type, so the preset has to suit the questions a run will
// ask.
int headlessAnswer = PMB_IDOK;
PMessageBoxAsker asker = nullptr;
} // namespace

int PCursorShow(bool show) {
  cursorCount += show ? 1 : -1;
  // The count has already moved even if video can't start, which keeps shows and hides balanced.
  if (PVideoInit()) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return cursorCount;
}

bool PKeepDisplayAwake() {
  if (!PVideoInit()) return false;
  SDL_DisableScreenSaver();
  return true;
}

bool PDisplayKeptAwake() { return PVideoInit() && !SDL_IsScreenSaverEnabled(); }

int PCursorGetCount() { return cursorCount; }

std::string PExecutablePath() {
  std::error_code ec;
  // Linux links this path to the running binary; with an error_code a failure doesn't throw and
  // becomes the empty string.
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

int PMessageBoxSetHeadlessAnswer(int answer) {
  int old = headlessAnswer;
  headlessAnswer = answer;
  return old;
}

int PMessageBoxGetHeadlessAnswer() { return headlessAnswer; }

PMessageBoxAsker PMessageBoxSetAsker(PMessageBoxAsker a) {
  PMessageBoxAsker old = asker;
  asker = a;
  return old;
}

namespace {

const char *AnswerName(int answer) {
  switch (answer) {
    case PMB_IDOK:
      return "OK";
    case PMB_IDYES:
      return "Yes";
    case PMB_IDNO:
      return "No";
    default:
      return "Cancel";
  }
}

int Noted(const char *text, const char *caption, int answer) {
  PTestNoteDialog(caption, text, AnswerName(answer));
  return answer;
}

} // namespace

int PMessageBox(const char *text, const char *caption, int type) {
  if (!text) text = "";
  if (!caption) caption = "";
  bool ok = false, no = false;
  // Comes before the headless test, so scripted answers work in headless runs too; each box uses
  // one up.
  if (PTestTakeAnswer(&ok, nullptr, nullptr, &no)) {
    int answer = PMB_IDCANCEL;
    switch (type) {
      case PMB_OK:
        answer = PMB_IDOK;
        break;
      case PMB_YESNO:
        // This box has no Cancel, so a scripted cancel counts as No.
        answer = ok ? PMB_IDYES : PMB_IDNO;
        break;
      case PMB_YESNOCANCEL:
        answer = ok ? PMB_IDYES : no ? PMB_IDNO : PMB_IDCANCEL;
        break;
      default:
        answer = ok ? PMB_IDOK : PMB_IDCANCEL;
    }
    return Noted(text, caption, answer);
  }
  if (PIsHeadless()) {
    fprintf(stderr, "[%s] %s\n", caption, text);
    return Noted(text, caption, headlessAnswer);
  }
  // An answer of 0 or less falls through to the desktop's box.
  if (asker)
    if (int answer = asker(text, caption, type); answer > 0) return Noted(text, caption, answer);
  // The button ids are the PMB_ID answers themselves, so SDL's result needs no mapping. Return
  // picks the first button and Escape the last.
  SDL_MessageBoxButtonData buttons[3];
  int count = 0;
  switch (type) {
    case PMB_OKCANCEL:
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PMB_IDOK, "OK"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PMB_IDCANCEL, "Cancel"};
      count = 2;
      break;
    case PMB_YESNO:
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PMB_IDYES, "Yes"};
      buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PMB_IDNO, "No"};
      count = 2;
      break;
    case PMB_YESNOCANCEL:
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, PMB_IDYES, "Yes"};
      buttons[1] = {0, PMB_IDNO, "No"};
      buttons[2] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, PMB_IDCANCEL, "Cancel"};
      count = 3;
      break;
    default:
      buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT |
                        SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                    PMB_IDOK, "OK"};
      count = 1;
  }
  SDL_MessageBoxData data = {
      SDL_MESSAGEBOX_INFORMATION, nullptr, caption, text, count, buttons, nullptr};
  int answer = 0;
  // A negative answer means that no button was picked and is handled like a box that couldn't
  // show.
  if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
    fprintf(stderr, "[%s] %s\n", caption, text);
    return Noted(text, caption,
                 type == PMB_OK      ? PMB_IDOK
                 : type == PMB_YESNO ? PMB_IDNO
                                     : PMB_IDCANCEL);
  }
  return Noted(text, caption, answer);
}
