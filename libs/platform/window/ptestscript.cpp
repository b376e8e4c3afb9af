/*
 * Drives the program from the script file that VELKOR_TEST_SCRIPT names and logs what happens. The
 * file is parsed once, on first use, into actions sorted by frame and a queue of dialog answers.
 * PTestBeforeSwap runs ahead of a buffer swap: it logs the collected text lines, saves the
 * pictures due and advances the frame counter. PTestPump then sends input whose frame has been
 * reached as window messages, while dialogs take their answers from the queue. The test clock is
 * computed from the same frame counter, so scripted time moves with the frames drawn.
 */
#include "platform/window/ptestscript.h"

#include "platform/window/pwindow.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// PICTURE is carried out at the swap, while the back buffer still holds the frame; the other kinds
// go through Deliver.
enum Kind { KEY, DOWN, UP, MOVE, CLICK, PRESS, RELEASE, WHEEL, CLOSE, PICTURE };

struct Action {
  int frame = 0;
  Kind kind = KEY;
  std::vector<int> keys; // modifiers first, the key last
  // Buttons are 1 left, 2 middle and 3 right; steps are wheel notches and may be negative.
  int x = 0, y = 0, button = 1, steps = 0;
  std::string file;
};

// Cancel is ok and no both false. With typed, an empty text that was given differs from no text at
// all.
struct Answer {
  bool ok = true, no = false, typed = false;
  std::string text;
};

struct Script {
  bool on = false;
  std::vector<Action> actions; // in frame order, file order within a frame
  size_t nextInput = 0;        // the first input action not yet delivered
  std::deque<Answer> answers;
  FILE *output = nullptr;
  int frameMs = 0;
  std::vector<std::string> lines; // shown in the frame being drawn
  uint32_t windowID = 0;          // of the last window presented
};

// Frames counted so far. PTestBeforeSwap adds one only at its end, so the frame being drawn is
// frames + 1.
std::atomic<int> frames{0};
// A copy of the script's value that PTestClock can read without loading the script; 0 until a
// script sets it.
std::atomic<int> frameMs{0};

struct KeyName {
  const char *name;
  int vk;
};
// Names must be in lower case here, because KeyCode lowers the word before it compares.
const KeyName KEY_NAMES[] = {
    {"shift", 16},
    {"ctrl", 17},
    {"alt", 18},
    {"backspace", 8},
    {"tab", 9},
    {"enter", 13},
    {"escape", 27},
    {"space", 32},
    {"pageup", 33},
    {"pagedown", 34},
    {"end", 35},
    {"home", 36},
    {"left", 37},
    {"up", 38},
    {"right", 39},
    {"down", 40},
    {"insert", 45},
    {"delete", 46},
    {"numplus", 107},
    {"numminus", 109},
    {"comma", 0xBC},
    {"period", 0xBE},
    {"minus", 0xBD},
    {"equals", 0xBB},
    {"leftbracket", 0xDB},
    {"rightbracket", 0xDD},
};

// A script error ends the process with status 2, so no test runs on half a script. As it never
// returns, Button needs no value after its last check.
[[noreturn]] void Fail(const std::string &where, const std::string &why) {
  fprintf(stderr, "VELKOR_TEST_SCRIPT %s: %s\n", where.c_str(), why.c_str());
  exit(2);
}

std::string Lower(std::string s) {
  // tolower is defined only for unsigned char values and EOF, so a negative char needs the cast.
  for (char &c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A key name, a letter, a digit, F1..F24, Num0..Num9 or a number; 0 if none.
int KeyCode(const std::string &word) {
  const std::string w = Lower(word);
  // Single characters come first, so "f" is the letter and "7" is the digit key, code 55, not code
  // 7.
  if (w.size() == 1 && isalnum(static_cast<unsigned char>(w[0])))
    return toupper(static_cast<unsigned char>(w[0]));
  if (w.size() >= 2 && w[0] == 'f' && isdigit(static_cast<unsigned char>(w[1]))) {
    int n = atoi(w.c_str() + 1);
    // F1 gives 112 and F24 gives 135.
    if (n >= 1 && n <= 24) return 111 + n;
  }
  // Num5 gives 101; numplus and numminus are longer than four characters and are left to the
  // table.
  if (w.size() == 4 && w.compare(0, 3, "num") == 0 && isdigit(static_cast<unsigned char>(w[3])))
    return 96 + (w[3] - '0');
  for (const KeyName &k : KEY_NAMES)
    if (w == k.name) return k.vk;
  // Base 0 also accepts hexadecimal, so 0x1B gives 27. The whole word must be a number from 1 to
  // 255; an empty word fails the digit test on its closing null and gives 0.
  if (isdigit(static_cast<unsigned char>(w[0]))) {
    char *end = nullptr;
    long v = strtol(w.c_str(), &end, 0);
    if (end && *end == 0 && v > 0 && v < 256) return int(v);
  }
  return 0;
}

// Splits at each plus, so "ctrl+shift+a" gives 17, 16, 65. An empty part, as in "ctrl+", is an
// unknown key and ends the run; the list therefore has at least one key, which Deliver relies on
// when it takes keys[0].
std::vector<int> KeyList(const std::string &word, const std::string &where) {
  std::vector<int> keys;
  size_t start = 0;
  for (;;) {
    size_t plus = word.find('+', start);
    std::string part =
        word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    int vk = KeyCode(part);
    if (vk == 0) Fail(where, "unknown key '" + part + "'");
    keys.push_back(vk);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  return keys;
}

int Button(const std::string &word, const std::string &where) {
  const std::string w = Lower(word);
  // The button may be left out in the script; the empty word then means left.
  if (w.empty() || w == "left") return 1;
  if (w == "middle") return 2;
  if (w == "right") return 3;
  Fail(where, "unknown button '" + word + "'");
}

int Number(std::istringstream &in, const std::string &where, const char *what) {
  int v;
  if (!(in >> v)) Fail(where, std::string("expected ") + what);
  return v;
}

void Parse(Script &s, const char *path) {
  std::ifstream file(path);
  if (!file) Fail(path, "can't be read");
  std::string line;
  for (int n = 1; std::getline(file, line); n++) {
    const std::string where = std::string(path) + ":" + std::to_string(n);
    // A # cuts the line wherever it stands, so file names and answer texts can't contain one.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) continue;
    if (word == "output") {
      std::string out;
      in >> out;
      if (out.empty()) Fail(where, "expected a file");
      // Empties an existing file at once; the handle stays open for Write.
      s.output = fopen(out.c_str(), "w");
      if (!s.output) Fail(where, "can't write '" + out + "'");
    } else if (word == "frameclock") {
      s.frameMs = Number(in, where, "milliseconds");
      if (s.frameMs <= 0) Fail(where, "a frame takes at least 1 ms");
    } else if (word == "answer") {
      Answer a;
      std::string what;
      in >> what;
      if (what != "ok" && what != "no" && what != "cancel")
        Fail(where, "answer ok, answer no or answer cancel");
      a.ok = what == "ok";
      a.no = what == "no";
      std::string rest;
      // The rest of the line is the typed text. Inner blanks stay and those at both ends go, so
      // "answer ok  my file " types "my file".
      std::getline(in, rest);
      size_t first = rest.find_first_not_of(" \t");
      if (first != std::string::npos) {
        if (!a.ok) Fail(where, "No and Cancel take no text");
        a.typed = true;
        a.text = rest.substr(first);
        while (!a.text.empty() && isspace(static_cast<unsigned char>(a.text.back())))
          a.text.pop_back();
      }
      s.answers.push_back(a);
    } else if (word == "at") {
      Action a;
      a.frame = Number(in, where, "a frame");
      if (a.frame < 0) Fail(where, "frames count from 0");
      std::string verb, arg;
      in >> verb;
      if (verb == "key" || verb == "down" || verb == "up") {
        in >> arg;
        a.kind = verb == "key" ? KEY : verb == "down" ? DOWN : UP;
        a.keys = KeyList(arg, where);
        // Only key takes a chord; down and up handle one key each, so a key can stay held over
        // several frames.
        if (a.kind != KEY && a.keys.size() != 1) Fail(where, "down and up take one key");
      } else if (verb == "move" || verb == "click" || verb == "press" || verb == "release") {
        a.kind = verb == "move"    ? MOVE
                 : verb == "click" ? CLICK
                 : verb == "press" ? PRESS
                                   : RELEASE;
        a.x = Number(in, where, "x");
        a.y = Number(in, where, "y");
        in >> arg;
        a.button = Button(arg, where);
      } else if (verb == "wheel") {
        a.kind = WHEEL;
        a.steps = Number(in, where, "steps");
      } else if (verb == "close") {
        a.kind = CLOSE;
      } else if (verb == "picture") {
        a.kind = PICTURE;
        in >> a.file;
        if (a.file.empty()) Fail(where, "expected a file");
      } else {
        Fail(where, "unknown action '" + verb + "'");
      }
      s.actions.push_back(a);
    } else {
      Fail(where, "unknown line '" + word + "'");
    }
  }
  // Frame order; a stable sort keeps the file's order within a frame.
  std::stable_sort(s.actions.begin(), s.actions.end(),
                   [](const Action &a, const Action &b) { return a.frame < b.frame; });
}

// Loads the script on the first call; a static initializer runs once even when threads race for
// it. The object is never deleted, so calls made during the clean-up at exit still find it. With
// the variable unset or empty, the script stays off.
Script &TheScript() {
  static Script *script = [] {
    Script *s = new Script;
    const char *path = getenv("VELKOR_TEST_SCRIPT");
    if (path && *path) {
      s->on = true;
      Parse(*s, path);
      frameMs = s->frameMs;
    }
    return s;
  }();
  return *script;
}

void Write(const std::string &line) {
  Script &s = TheScript();
  if (!s.output) return;
  fputs(line.c_str(), s.output);
  fputc('\n', s.output);
  // Flushing after each line keeps the log complete up to a crash.
  fflush(s.output);
}

// The back buffer as a bottom-up 24-bit BMP, the order both keep rows in.
void SavePicture(SDL_Window *window, const std::string &file) {
  typedef void(APIENTRY * ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *);
  typedef void(APIENTRY * GetIntegerv)(GLenum, GLint *);
  typedef void(APIENTRY * SetInt)(GLenum, GLint);
  typedef void(APIENTRY * SetEnum)(GLenum);
  // The pixels come from the context current on this thread, so the window's own context must be
  // current here.
  auto readPixels = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
  auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
  auto pixelStorei = reinterpret_cast<SetInt>(SDL_GL_GetProcAddress("glPixelStorei"));
  auto readBuffer = reinterpret_cast<SetEnum>(SDL_GL_GetProcAddress("glReadBuffer"));
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  if (!readPixels || !getIntegerv || !pixelStorei || !readBuffer || w <= 0 || h <= 0) {
    Write("picture " + std::to_string(frames.load() + 1) + " " + file + " failed: no GL");
    return;
  }
  // Alignment and read buffer belong to the program's drawing code, so both are saved and put back
  // after the read.
  GLint oldAlignment = 4, oldBuffer = GL_BACK;
  getIntegerv(GL_PACK_ALIGNMENT, &oldAlignment);
  getIntegerv(GL_READ_BUFFER, &oldBuffer);
  pixelStorei(GL_PACK_ALIGNMENT, 4);
  readBuffer(GL_BACK);
  // BMP rows are padded to multiples of 4 bytes, and pack alignment 4 makes GL pad them alike: 5
  // pixels take 15 bytes, padded to 16.
  const int row = (w * 3 + 3) & ~3;
  std::vector<unsigned char> pixels(size_t(row) * size_t(h));
  readPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, pixels.data());
  readBuffer(GLenum(oldBuffer));
  pixelStorei(GL_PACK_ALIGNMENT, oldAlignment);

  // A 14-byte file header and a 40-byte info header; fields not set below stay 0. A 5 by 2 picture
  // has 32 bytes of pixels and a file size of 86.
  unsigned char header[54] = {'B', 'M'};
  // Stores the low byte first, as BMP requires, whatever the machine's byte order.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  put32(2, uint32_t(54 + pixels.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  // A positive height marks the rows as bottom-up.
  put32(22, uint32_t(h));
  // One colour plane and 24 bits a pixel; both are 16-bit fields whose high byte stays 0.
  header[26] = 1;
  header[28] = 24;
  put32(34, uint32_t(pixels.size()));
  FILE *f = fopen(file.c_str(), "wb");
  bool ok = f && fwrite(header, 1, sizeof header, f) == sizeof header &&
            fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  // fclose writes out what is still buffered, so its failure counts as a failed write.
  if (f) ok = fclose(f) == 0 && ok;
  Write("picture " + std::to_string(frames.load() + 1) + " " + file +
        (ok ? "" : " failed: can't write"));
}

PMessage Message(PWindow *window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  PMessage m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return m;
}

void SendKey(PMessageProc proc, PWindow *window, int vk, bool down, bool altHeld) {
  // Scripts have one Enter, code 13, and it is sent as the main key, not the keypad's.
  const int scan = vk == 13 ? PSCAN_ENTER : 0;
  const bool sys = altHeld || vk == 18;
  const uint32_t message =
      sys ? (down ? PWM_SYSKEYDOWN : PWM_SYSKEYUP) : (down ? PWM_KEYDOWN : PWM_KEYUP);
  proc(Message(window, message, uintptr_t(vk), PKeyLParam(scan, false, !down)));
}

void SendPointer(PMessageProc proc, uint32_t id, uint32_t message, int x, int y,
                 uintptr_t wParam = 0) {
  int lx = x, ly = y;
  PWindow *target = PWindow::Target(id, x, y, &lx, &ly);
  // A position that no window takes sends nothing.
  if (target) proc(Message(target, message, wParam, PPointLParam(lx, ly)));
}

uint32_t ButtonMessage(int button, bool down) {
  switch (button) {
    case 2:
      return down ? PWM_MBUTTONDOWN : PWM_MBUTTONUP;
    case 3:
      return down ? PWM_RBUTTONDOWN : PWM_RBUTTONUP;
    default:
      return down ? PWM_LBUTTONDOWN : PWM_LBUTTONUP;
  }
}

void Deliver(const Action &a, PMessageProc proc, uint32_t id) {
  PWindow *window = PWindow::FromID(id);
  switch (a.kind) {
    case KEY: {
      // Presses go in the listed order and releases in reverse. For alt+enter that is system key
      // down 18, down 13, up 13, up 18. Alt affects only the keys listed after it, so it has to
      // come first.
      bool alt = false;
      for (int vk : a.keys) {
        SendKey(proc, window, vk, true, alt);
        alt = alt || vk == 18;
      }
      // The test comes before the decrement, so the unsigned index ends at 0 without wrapping.
      for (size_t i = a.keys.size(); i-- > 0;) {
        if (a.keys[i] == 18) alt = false;
        SendKey(proc, window, a.keys[i], false, alt);
      }
      break;
    }
    case DOWN:
    case UP:
      SendKey(proc, window, a.keys[0], a.kind == DOWN, false);
      break;
    case MOVE:
      SendPointer(proc, id, PWM_MOUSEMOVE, a.x, a.y);
      break;
    case CLICK:
      // The move goes first, so the program knows the pointer's place before the button changes.
      SendPointer(proc, id, PWM_MOUSEMOVE, a.x, a.y);
      SendPointer(proc, id, ButtonMessage(a.button, true), a.x, a.y);
      SendPointer(proc, id, ButtonMessage(a.button, false), a.x, a.y);
      break;
    case PRESS:
    case RELEASE:
      SendPointer(proc, id, PWM_MOUSEMOVE, a.x, a.y);
      SendPointer(proc, id, ButtonMessage(a.button, a.kind == PRESS), a.x, a.y);
      break;
    case WHEEL:
      if (a.steps) proc(Message(window, PWM_MOUSEWHEEL, PWheelWParam(a.steps * 120), 0));
      break;
    case CLOSE:
      proc(Message(window, PWM_CLOSE, 0, 0));
      break;
    case PICTURE:
      break;
  }
}

} // namespace

bool PTestScriptOn() { return TheScript().on; }

int PTestFrames() { return frames.load(); }

int PTestFrameMilliseconds() {
  // Called only to have the script loaded, which sets frameMs.
  TheScript();
  return frameMs.load();
}

// With frameclock 20 this is 1000 before the first frame and 1100 after five; between frames it
// stands still. It doesn't load the script itself, so frameMs counts only after another call has
// done so.
uint32_t PTestClock() { return 1000u + uint32_t(frames.load()) * uint32_t(frameMs.load()); }

void PTestShowLine(const char *text) {
  Script &s = TheScript();
  // Nothing is collected without a script, since PTestBeforeSwap then returns before it clears the
  // list.
  if (s.on) s.lines.push_back(text ? text : "");
}

// Takes the oldest answer off the queue, also one queued by a call while no script is on. ok must
// not be null, the other outputs may be; when the queue is empty none is written.
bool PTestTakeAnswer(bool *ok, std::string *text, bool *typed, bool *no) {
  Script &s = TheScript();
  if (s.answers.empty()) return false;
  const Answer a = s.answers.front();
  s.answers.pop_front();
  *ok = a.ok;
  if (no) *no = a.no;
  if (text) *text = a.text;
  if (typed) *typed = a.typed;
  return true;
}

void PTestQueueAnswer(bool ok, const char *text) {
  Answer a;
  a.ok = ok;
  a.typed = text != nullptr;
  if (text) a.text = text;
  TheScript().answers.push_back(a);
}

void PTestQueueNo() {
  Answer a;
  a.ok = false;
  a.no = true;
  TheScript().answers.push_back(a);
}

void PTestNoteDialog(const char *title, const char *text, const char *answer) {
  if (!TheScript().on) return;
  std::string t = text ? text : "";
  // Line breaks become blanks so that a dialog stays on one line of the log.
  for (char &c : t)
    if (c == '\n' || c == '\r') c = ' ';
  // Dialogs carry the number of frames already presented, whereas hud and picture lines carry that
  // of the frame being drawn.
  Write("dialog " + std::to_string(frames.load()) + " " + (title ? title : "") + " | " + t +
        " -> " + (answer ? answer : ""));
}

// Must come before the swap, as the back buffer's contents are undefined afterwards.
void PTestBeforeSwap(PWindow *window) {
  Script &s = TheScript();
  if (!s.on || !window) return;
  const int frame = frames.load() + 1;
  for (const std::string &line : s.lines) Write("hud " + std::to_string(frame) + " " + line);
  s.lines.clear();
  s.windowID = window->GetID();
  // Searches the whole list, because nextInput follows only what PTestPump has passed. The frame
  // must match exactly, and the first swap is frame 1.
  for (const Action &a : s.actions)
    if (a.kind == PICTURE && a.frame == frame) SavePicture(window->GetSDLWindow(), a.file);
  frames.fetch_add(1);
}

void PTestPump(PMessageProc proc) {
  Script &s = TheScript();
  if (!s.on) return;
  // Read once, so frames presented while proc runs make no further input due in this loop.
  const int presented = frames.load();
  // An action for frame 3 goes out at the first pump after three frames have been presented. The
  // list is in frame order, so the first action not yet due ends the loop.
  while (s.nextInput < s.actions.size() && s.actions[s.nextInput].frame <= presented) {
    const Action &a = s.actions[s.nextInput];
    // Pointer and key input needs a window; before the first frame only
    // actions of frame 0 wait for one.
    if (a.kind != PICTURE) {
      // Stopping instead of skipping keeps the action first in line until a window has been
      // presented.
      if (!s.windowID) break;
      Deliver(a, proc, s.windowID);
    }
    // Pictures are merely stepped over here.
    s.nextInput++;
  }
}
