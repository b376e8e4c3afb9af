// What the analyser's pieces draw on and place widgets in: the main
// window, its canvas and the canvas font's measures.
#pragma once

class QCanvas;
class QWindow;

QWindow *PAnalyzerMainWindow();      // null without an application window
int PAnalyzerMainWidth();            // 0 without one
QCanvas *PAnalyzerCanvas();          // the main window's canvas, or null
int PAnalyzerFontHeight(QCanvas *c); // 16 without a font
int PAnalyzerTextWidth(QCanvas *c, const char *text);
