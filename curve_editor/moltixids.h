// Command ids of the curve editor's own menu entries. The platform's commands
// (new, open, save, print, cut, ...) use the toolkit's standard ids. The
// toolkit takes ids below 32767 only, so the resource numbers of the
// commands are kept in the comments.
#pragma once

#include <wx/defs.h>

enum {
  ID_EDIT_AXIS = wxID_HIGHEST + 1, // 32771 "Edit a&xis properties..."
  ID_EDIT_COORDS,                  // 32772 "Edit c&oordinates...\tN"
  ID_FILE_IMPORT,                  // 32774 "&Import...\tCtrl+I"
  ID_VIEW_OVERLAY,                 // 32775 "Toggle normalized horsepower display"
  ID_FILE_EXPORT,                  // 32777 "Export..."
  ID_CURVE_NORMALIZE,              // 32778 "&Normalize curve"
  ID_CURVE_SCALE,                  // 32779 "&Scale and offset curve..."
  ID_VIEW_TOOLBAR,                 // 59392 "&Toolbar"
  ID_VIEW_STATUS_BAR,              // 59393 "&Status Bar"
  ID_WINDOW_NEW,                   // 57648 "&New Window"
};
