/*
 * Finds the main window, its canvas and its font's measures through the global app afresh on each
 * call, and answers with null or a fixed number when one of them is not there.
 */
#include "engine/analyser/pdrawing.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfont.h"

QWindow *PAnalyzerMainWindow() { return app ? app->GetShell() : nullptr; }

int PAnalyzerMainWidth() { return PAnalyzerMainWindow() ? PAnalyzerMainWindow()->GetWidth() : 0; }

QCanvas *PAnalyzerCanvas() {
  return app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
}

int PAnalyzerFontHeight(QCanvas *c) {
  return c && c->GetFont() ? int(c->GetFont()->GetHeight()) : 16;
}

int PAnalyzerTextWidth(QCanvas *c, const char *text) {
  return c && c->GetFont() ? int(c->GetFont()->GetWidth(text)) : 0;
}
