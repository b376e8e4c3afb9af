/*
 * Holds one loaded sound with its name and reference count, and decides whether it plays in 3-D.
 * The count only records use: reaching 0 deletes nothing here, as the audio manager does that.
 * Freeing the sound keeps the name and flags, which is what lets Reload bring it back after the
 * sound system restarts.
 */
#include "engine/core/raudiosample.h"

#include "engine/core/rcontext.h"
#include "engine/core/vkfiles.h"
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// A word is an unbroken run of letters, so "rain" is found in "rain_2" and "Rain2" but not in
// "train".
bool HasWord(const std::string &text, const char *word) {
  size_t n = strlen(word);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !isalpha(static_cast<unsigned char>(text[i]))) i++;
    size_t start = i;
    while (i < text.size() && isalpha(static_cast<unsigned char>(text[i]))) i++;
    if (i - start == n && strncasecmp(text.c_str() + start, word, n) == 0) return true;
  }
  return false;
}

// Keeps names with dots, spaces or other signs out of the settings path built in Wants3D.
bool IsKeyName(const std::string &s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

} // namespace

RAudioSample::~RAudioSample() { FreeSound(); }

bool RAudioSample::Wants3D(const char *fileName) {
  std::string base = vkFileBaseName(fileName);
  QInfo *info = RCTX->info;
  if (info && IsKeyName(base)) {
    std::string key = "audio.sample." + base + ".is3d";
    // Asked only when the key exists, so that a missing key falls through to the word rule.
    if (info->PathExists(key.c_str())) return info->GetInt(key.c_str(), 1) != 0;
  }
  return !HasWord(base, "heli") && !HasWord(base, "rain");
}

bool RAudioSample::Load(const char *fileName) {
  name_ = fileName;
  is3D_ = Wants3D(fileName);
  sound_ = new QSample(fileName, QSample::LOOP | (is3D_ ? QSample::THREE_D : QSample::TWO_D));
  if (sound_->IsOK()) {
    sound_->SetLoop(true);
    flags_ |= OWNS_SOUND;
    return true;
  }
  // Silent when samples are switched off, since every load may then fail.
  if (QSamplesEnabled()) qwarn("RAudioSample: Can't load sample '%s'\n", fileName);
  // Drops the failed object, so GetSound gives null and producers skip playing.
  FreeSound();
  return false;
}

bool RAudioSample::Reload() {
  // The flag outlives FreeSound and marks samples that once loaded; one that never did is left
  // alone.
  if (!(flags_ & OWNS_SOUND)) return true;
  FreeSound();
  // Load assigns name_, so it must not be handed a pointer into name_ itself.
  std::string copy = name_.GetCString();
  return Load(copy.c_str());
}

int32_t RAudioSample::Release() {
  if (refCount_ < 1) {
    qwarn("RAudioSample:Release(); reference count underflow");
    return refCount_;
  }
  return --refCount_;
}

void RAudioSample::SetCurrentSpeed(int32_t speed) {
  if (!sound_) return;
  currentSpeed_ = speed;
  qerr("RAudioSample::SetCurrentSpeed() not valid for FMod; use channel");
}

void RAudioSample::SetVolume(int32_t) {
  qerr("RAudioSample::SetVolume() not valid for FMod; use a channel");
}

void RAudioSample::FreeSound() {
  delete sound_;
  sound_ = nullptr;
}
