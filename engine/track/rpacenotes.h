// Pacenotes: the co-driver's calls shown as pictures for stretches of the
// lap (a left-3, the finish). Up to 200 notes from the track's
// pacenotes.ini; the first three notes covering the focus car's lap
// distance are shown side by side. An edit mode marks notes while driving.
#pragma once

#include <atomic>
#include <cstdint>

class DBitMapTexture;
class QEvent;
class QInfo;

struct RPacenote {
  float start; // lap distance, m
  float end;
  int32_t image; // 0..11
};

class RPacenotes {
public:
  enum { MAX_NOTES = 200, IMAGES = 12, SHOWN = 3 };
  enum : uint32_t { FLAG_EDIT = 0x1 };

  RPacenotes(); // reads pacenotes.* of the main settings, loads the images
  ~RPacenotes();
  RPacenotes(const RPacenotes &) = delete;
  RPacenotes &operator=(const RPacenotes &) = delete;

  void ReleaseImages();
  void Load(QInfo *info);
  void Save(QInfo *info);
  void Update(float lapDistance);
  void Paint();
  void StartEditing();
  void StopEditing();
  void PrintCurrent();
  void ClearShown();
  bool OnKey(const QEvent *event);
  bool IsEditing() const { return flags & FLAG_EDIT; }
  int GetCount() const { return count; }
  const RPacenote &GetNote(int i) const { return notes[i]; }
  int GetShown(int slot) const { return shown[slot]; }
  // The first shown note's image + 1; 0 with none (the dashboards' value).
  int GetCurrentCode() const {
    int s = shown[0];
    return s < 0 ? 0 : notes[s].image + 1;
  }
  DBitMapTexture *GetImage(int i) const { return images[i]; }

  uint32_t flags = 0;
  RPacenote notes[MAX_NOTES] = {};
  int32_t count = 0;
  DBitMapTexture *images[IMAGES] = {};
  int32_t reserved = 0;
  float x = 400, y = 40, width = 100, height = 100;
  // Written by the car step, read by the painter.
  std::atomic<int32_t> shown[SHOWN] = {-1, -1, -1};
  int32_t editSide = -1, editDigit = -1;
  int32_t editing = -1;

private:
  void ApplyEditImage();
};
