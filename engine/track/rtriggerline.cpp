#include "engine/track/rtriggerline.h"

#include "engine/core/rcontext.h"
#include "engine/core/vkfiles.h"
#include "vendax/core/log.h"

#include <cctype>
#include <cstring>

namespace {

enum Argument { NONE, NUMBER, DATA_FILE };

// The commands a trigger line may run (the keyword as the interpreter
// matches it, and what may follow).
const struct {
  const char *keyword;
  Argument argument;
} ALLOWED[] = {
    {"trigger lights", NONE}, // the start lights
    {"race end ", NUMBER},    // end the race in n laps
    {"racestats ", NUMBER},   // show a results page
    {"view ", NUMBER},        {"bump lap", NONE},
    {"image ", DATA_FILE}, // a picture from the data tree
};

bool IsNumber(const char *s) {
  if (*s == '-' || *s == '+') s++;
  if (!isdigit(static_cast<unsigned char>(*s))) return false;
  while (isdigit(static_cast<unsigned char>(*s))) s++;
  return *s == 0;
}

// A file name of letters, digits and "._-/" that stays inside the data tree.
bool IsDataFile(const char *s) {
  if (!*s) return false;
  for (const char *p = s; *p; p++)
    if (!isalnum(static_cast<unsigned char>(*p)) && !strchr("._-/", *p)) return false;
  return vkCheckDataName(s, "RTriggerLine");
}

} // namespace

RTriggerLine::RTriggerLine(const DVector3 &from, const DVector3 &to) : PCrossingLine(from, to) {}

RTriggerLine::~RTriggerLine() = default;

bool RTriggerLine::IsAllowedCommand(const char *text) {
  for (const auto &a : ALLOWED) {
    size_t n = strlen(a.keyword);
    if (strncmp(text, a.keyword, n) != 0) continue;
    const char *rest = text + n;
    switch (a.argument) {
      case NONE:
        return *rest == 0;
      case NUMBER:
        return IsNumber(rest);
      case DATA_FILE:
        return IsDataFile(rest);
    }
  }
  return false;
}

void RTriggerLine::SetCommand(const char *text) {
  command_ = text ? text : "";
  allowed_ = command_.IsEmpty() || IsAllowedCommand(command_.GetCString());
  if (!allowed_)
    qwarn("RTriggerLine: command '%s' may not run from a trigger line; refused",
          command_.GetCString());
}

bool RTriggerLine::Check(const DVector3 &previous, const DVector3 &current) const {
  if (!IsCrossed(previous, current)) return false;
  if (allowed_ && !command_.IsEmpty()) RCTX->ExecCommand(command_.GetCString());
  return true;
}
