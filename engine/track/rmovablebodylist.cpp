/*
 * Keeps the objects packed at the front of the table, so each walk runs to count without testing
 * for null. Adding appends, while removal deletes the object and shifts the tail down one place,
 * so an index a caller holds may name another object afterwards. Update measures simulated time
 * against its previous call and hands the same step to each object. Command splits off a leading
 * group number, then resets or forwards the rest.
 */
#include "engine/track/rmovablebodylist.h"

#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"

#include <cctype>
#include <cstring>

namespace {

const char *SkipSpaces(const char *s) {
  while (*s == ' ') s++;
  return s;
}

// Moved bodies find their rest places without a step of time.
void Settle() {
  if (RCTX->newtonWorld) RCTX->newtonWorld->Update(0);
}

} // namespace

// Both clocks start at now, so the first Update does not hand over all the simulated time before
// the list existed.
RMovableBodyList::RMovableBodyList() { lastUpdateTime = currentTime = RSimNow(); }

RMovableBodyList::~RMovableBodyList() { Clear(); }

void RMovableBodyList::Clear() {
  for (int i = 0; i < count; i++) {
    delete objects[i];
    objects[i] = nullptr;
  }
  count = 0;
}

bool RMovableBodyList::Add(RAnimated *obj) {
  // One entry stays unused, as it always has.
  if (count >= MAX_OBJECTS - 1) {
    qwarn("RScene:AddMovableBody(); limit (%d) reached", int(MAX_OBJECTS));
    return false;
  }
  objects[count++] = obj;
  return true;
}

int RMovableBodyList::Find(const RAnimated *obj) const {
  for (int i = 0; i < count; i++)
    if (objects[i] == obj) return i;
  return -1;
}

int RMovableBodyList::FindByName(const qstring &name) const {
  for (int i = 0; i < count; i++)
    if (objects[i]->name == name) return i;
  return -1;
}

// On success the list owns obj and the old object is gone; on false obj still belongs to the
// caller.
bool RMovableBodyList::Replace(int index, RAnimated *obj) {
  if (index < 0 || index >= count || !obj) return false;
  delete objects[index];
  objects[index] = obj;
  return true;
}

void RMovableBodyList::RemoveAt(int index) {
  if (index < 0 || index >= count) return;
  delete objects[index];
  for (int i = index; i < count - 1; i++) objects[i] = objects[i + 1];
  objects[--count] = nullptr;
}

void RMovableBodyList::Remove(RAnimated *obj) {
  for (int i = 0; i < count; i++)
    if (objects[i] == obj) RemoveAt(i);
}

void RMovableBodyList::Update() {
  currentTime = RSimNow();
  deltaTime = currentTime - lastUpdateTime;
  for (int i = 0; i < count; i++) objects[i]->Step(&deltaTime);
  lastUpdateTime = currentTime;
  // Outside an update the elapsed time reads as zero.
  deltaTime = 0;
}

void RMovableBodyList::ResetSelected(int group) {
  for (int i = 0; i < count; i++)
    if (group < 0 || objects[i]->group == group) objects[i]->Reset(nullptr);
}

void RMovableBodyList::Reset(int group) {
  ResetSelected(group);
  Settle();
  ResetSelected(group);
}

void RMovableBodyList::Command(const char *text) {
  const char *s = SkipSpaces(text);
  // A first word starting with r ends here even when it is not reset.
  if (*s == 'r') {
    if (strncmp(s, "reset", 5) == 0) Reset(-1);
    return;
  }
  // Without a number the group stays -1, which Reset takes as all, but the forwarding loop matches
  // only objects whose group is -1.
  int group = -1;
  if (isdigit(static_cast<unsigned char>(*s))) {
    group = 0;
    while (isdigit(static_cast<unsigned char>(*s))) group = group * 10 + (*s++ - '0');
  }
  s = SkipSpaces(s);
  if (*s == 'r' && strncmp(s, "reset", 5) == 0) {
    Reset(group);
    return;
  }
  for (int i = 0; i < count; i++)
    if (objects[i]->group == group) objects[i]->Command(s);
}

void RMovableBodyList::PaintDebug() {
  for (int i = 0; i < count; i++) objects[i]->PaintDebug(nullptr);
}
