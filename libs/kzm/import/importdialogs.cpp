/*
 * Passes the importers' texts and progress on to one table of hooks shared by the whole program.
 * Without a text hook the text is logged. A progress object keeps the handle it got on opening and
 * hands it to the later hooks.
 */
#include "kzm/import/importdialogs.h"

#include "vendax/core/log.h"

namespace {
DImportDialogHooks hooks{};
} // namespace

void kzmSetImportDialogHooks(const DImportDialogHooks *h) { hooks = h ? *h : DImportDialogHooks{}; }

void kzmImportTextDialog(const char *title, const char *text) {
  if (hooks.text)
    hooks.text(title, text);
  else
    qmsg("[%s] %s", title, text);
}

DImportProgress::DImportProgress(const char *title, const char *message, int x, int y, int width,
                                 int height) {
  if (hooks.progressOpen) dialog_ = hooks.progressOpen(title, message, x, y, width, height);
}

DImportProgress::~DImportProgress() {
  // A null handle means no dialog was opened, so there is nothing to close.
  if (dialog_ && hooks.progressClose) hooks.progressClose(dialog_);
}

void DImportProgress::SetText(const char *text) {
  if (dialog_ && hooks.progressText) hooks.progressText(dialog_, text);
}

void DImportProgress::Set(int current, int total) {
  if (dialog_ && hooks.progressSet) hooks.progressSet(dialog_, current, total);
}
