// What a long model tool reports while it works, and how it learns that the
// user pressed Cancel. The editor shows it in a modal progress dialog; the
// tools run without one too (no dialog, never cancelled).
#pragma once

class QProgressDialog;

class MtProgress {
public:
  virtual ~MtProgress() = default;
  virtual void SetText(const char *text) = 0;
  virtual void SetProgress(int current, int total) = 0;
  virtual bool Poll() = 0; // false once the user cancelled
};

// A QProgressDialog at (100, 100), 400 x 150 on the application's shell;
// without an application (or a title) it shows nothing and is never
// cancelled. Every
// progress step finishes the GL pipeline so that the dialog repaints.
class MtProgressDialog : public MtProgress {
public:
  MtProgressDialog(const char *title, const char *message);
  ~MtProgressDialog() override;
  MtProgressDialog(const MtProgressDialog &) = delete;
  MtProgressDialog &operator=(const MtProgressDialog &) = delete;

  void SetText(const char *text) override;
  void SetProgress(int current, int total) override;
  bool Poll() override;

private:
  QProgressDialog *dialog_ = nullptr;
};

// The tool's own progress when the caller gives none.
inline MtProgress *MtOr(MtProgress *given, MtProgress &fallback) {
  return given ? given : &fallback;
}
