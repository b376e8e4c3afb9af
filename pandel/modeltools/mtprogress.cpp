/*
 * Passes progress on to a dialog that may not exist; dialog_ stays null then, and every call copes
 * with that.
 */
#include "mtprogress.h"

#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qprogressdialog.h"

MtProgressDialog::MtProgressDialog(const char *title, const char *message) {
  if (!title || !app || !app->GetShell()) return;
  const QRect r{100, 100, 400, 150};
  dialog_ = new QProgressDialog(app->GetShell(), &r, title, message, 0);
  dialog_->Create();
}

MtProgressDialog::~MtProgressDialog() { delete dialog_; }

void MtProgressDialog::SetText(const char *text) {
  if (dialog_) dialog_->SetProgressText(text);
}

void MtProgressDialog::SetProgress(int current, int total) {
  if (!dialog_) return;
  dialog_->SetProgress(current, total);
  // Waits until the drawing commands issued so far are complete.
  glFinish();
}

// Without a dialog the answer is always to go on.
bool MtProgressDialog::Poll() { return !dialog_ || dialog_->Poll(); }
