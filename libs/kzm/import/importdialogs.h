// How the importers reach the application's dialogs: this library sits
// below the window toolkit, so the application hands it these hooks when it
// starts. Without hooks the texts go to the log and nothing waits. The
// application's hooks must answer at once when nobody may answer
// (VELKOR_HEADLESS=1 or no display).
#pragma once

struct DImportDialogHooks {
  // A modal text dialog (title, text); returns when it is answered.
  void (*text)(const char *title, const char *text);
  // A progress dialog at (x, y, width, height); its handle, or null.
  void *(*progressOpen)(const char *title, const char *message, int x, int y, int width,
                        int height);
  void (*progressText)(void *dialog, const char *text);
  void (*progressSet)(void *dialog, int current, int total);
  void (*progressClose)(void *dialog);
};

// Null removes them. The hooks are copied.
void kzmSetImportDialogHooks(const DImportDialogHooks *hooks);

// What the importers call.
void kzmImportTextDialog(const char *title, const char *text);

class DImportProgress {
public:
  DImportProgress(const char *title, const char *message, int x, int y, int width, int height);
  ~DImportProgress();
  DImportProgress(const DImportProgress &) = delete;
  DImportProgress &operator=(const DImportProgress &) = delete;
  void SetText(const char *text);
  void Set(int current, int total);

private:
  void *dialog_ = nullptr;
};
