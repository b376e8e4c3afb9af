/*
 * Starts the curve editor and builds its MDI frames, menus, toolbar and status bar. OnInit sets up
 * logging, the configuration and the document manager, then the main frame, and last the first
 * document; each step relies on those before it. Both kinds of frame take their File, View and
 * Help menus from the same helpers and register their File menu with the manager's file history.
 * OnExit saves that history and tears down in reverse, and the destructor covers a start that
 * failed.
 */
#include "moltixapp.h"

#include "moltixdialogs.h"
#include "moltixdoc.h"
#include "moltixids.h"
#include "moltixview.h"

#include "platform/wx/wxbox.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <wx/artprov.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include <clocale>

// Provides wxGetApp() without generating a main function; main() creates the application object
// itself.
wxIMPLEMENT_APP_NO_MAIN(CMoltixApp);

namespace {

const char *const TITLE = "Moltix v3.1.0";

// New documents are called "curve1", "curve2", ...; four recent files.
class MoltixDocManager : public wxDocManager {
public:
  // The counter only goes up, so a number isn't used again within a run, even after its document
  // is closed.
  wxString MakeNewDocumentName() override { return wxString::Format("curve%d", ++made_); }
  // The document manager takes ownership of the returned history.
  wxFileHistory *OnCreateFileHistory() override { return new wxFileHistory(4); }

private:
  int made_ = 0;
};

// Builds a new menu at each call, because a menu can belong to just one menu bar. Without a
// document, the commands that need one are left out.
wxMenu *FileMenu(bool withDocument) {
  auto *m = new wxMenu;
  m->Append(wxID_NEW, "&New\tCtrl+N");
  m->Append(wxID_OPEN, "&Open...\tCtrl+O");
  if (withDocument) {
    m->Append(wxID_CLOSE, "&Close");
    m->Append(wxID_SAVE, "&Save\tCtrl+S");
    m->Append(wxID_SAVEAS, "Save &As...");
    m->AppendSeparator();
    m->Append(ID_FILE_IMPORT, "&Import...\tCtrl+I");
    m->Append(ID_FILE_EXPORT, "Export...");
    m->AppendSeparator();
    m->Append(wxID_PRINT, "&Print...\tCtrl+P");
    m->Append(wxID_PREVIEW, "Print Pre&view");
  }
  m->Append(wxID_PRINT_SETUP, "P&rint Setup...");
  m->AppendSeparator();
  m->Append(wxID_EXIT, "E&xit");
  return m;
}

wxMenu *ViewMenu(bool withDocument) {
  auto *m = new wxMenu;
  // The check marks of these two items are set by the main frame's update handlers, not here.
  m->AppendCheckItem(ID_VIEW_TOOLBAR, "&Toolbar");
  m->AppendCheckItem(ID_VIEW_STATUS_BAR, "&Status Bar");
  if (withDocument) m->AppendCheckItem(ID_VIEW_OVERLAY, "Toggle normalized horsepower display");
  return m;
}

wxMenu *HelpMenu(const char *about) {
  auto *m = new wxMenu;
  m->Append(wxID_ABOUT, about);
  return m;
}

} // namespace

// ---- application ----------------------------------------------------------

bool CMoltixApp::OnInit() {
  setlocale(LC_NUMERIC, "C"); // the toolkit has taken the user's locale
  qlog_set_app_name("moltix");
  qmsg_set_starts_run(true);
  {
    QInfo info("moltix.ini", 0);
    qdbg_setup(&info);
    qmsg("Moltix starting\n");
  }
  // Toolkit log messages would otherwise open boxes that nobody can close. SetActiveTarget hands
  // back the previous target, which is then ours to delete.
  if (WxHeadless()) delete wxLog::SetActiveTarget(new wxLogStderr);

  SetAppName("moltix");
  // Must be in place before the history is loaded below, which reads from the current
  // configuration.
  wxConfigBase::Set(new wxFileConfig("moltix", "Norvex"));
  docManager_ = new MoltixDocManager;
  // The template registers itself with the manager, which owns and deletes it, so no pointer is
  // kept.
  new wxDocTemplate(docManager_, "Moltix files (*.crv)", "*.crv", wxEmptyString, "crv",
                    "Moltix.Document", "Moltix Document", CLASSINFO(CMoltixDoc),
                    CLASSINFO(CMoltixView));
  // Loaded before any frame exists, since the frame constructors copy the history into their File
  // menus.
  docManager_->FileHistoryLoad(*wxConfigBase::Get());

  mainFrame_ = new CMainFrame(docManager_);
  // Needed before the first document: CChildFrame::Create finds its parent through the top window.
  SetTopWindow(mainFrame_);

  if (argc > 1) {
    // Opens the first argument and ignores further ones. The silent flag keeps the manager from
    // asking for a file, and a failure ends the start.
    if (!docManager_->CreateDocument(argv[1], wxDOC_SILENT)) return false;
  } else if (!docManager_->CreateNewDocument()) {
    return false;
  }
  mainFrame_->Show();
  return true;
}

int CMoltixApp::OnExit() {
  if (docManager_) {
    // The history must be written while both the manager and the configuration are alive; deleting
    // the file configuration below flushes it to disk.
    docManager_->FileHistorySave(*wxConfigBase::Get());
    delete docManager_;
    // Cleared so that the destructor doesn't delete the manager a second time.
    docManager_ = nullptr;
  }
  delete wxConfigBase::Set(nullptr);
  return wxApp::OnExit();
}

CMoltixApp::~CMoltixApp() {
  // A start that failed never reaches OnExit.
  delete docManager_;
  // After a normal exit Set returns null here, and deleting null does nothing.
  delete wxConfigBase::Set(nullptr);
}

// ---- main frame -----------------------------------------------------------

CMainFrame::CMainFrame(wxDocManager *manager)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, TITLE, wxDefaultPosition, wxSize(1200, 900)) {
  Bind(wxEVT_MENU, &CMainFrame::OnAbout, this, wxID_ABOUT);
  Bind(wxEVT_MENU, &CMainFrame::OnToggleToolBar, this, ID_VIEW_TOOLBAR);
  Bind(wxEVT_MENU, &CMainFrame::OnToggleStatusBar, this, ID_VIEW_STATUS_BAR);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateToolBar, this, ID_VIEW_TOOLBAR);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnUpdateStatusBar, this, ID_VIEW_STATUS_BAR);
  Bind(wxEVT_MENU, &CMainFrame::OnNewWindow, this, ID_WINDOW_NEW);
  Bind(wxEVT_MENU, &CMainFrame::OnNextPane, this, wxID_MDI_WINDOW_NEXT);
  Bind(wxEVT_MENU, &CMainFrame::OnPrevPane, this, wxID_MDI_WINDOW_PREV);
  // Copy and Paste keep their menu and toolbar entries, but this frame answers their update events
  // by disabling them.
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnDisable, this, wxID_COPY);
  Bind(wxEVT_UPDATE_UI, &CMainFrame::OnDisable, this, wxID_PASTE);
  Bind(wxEVT_IDLE, &CMainFrame::OnIdle, this);
  auto *bar = new wxMenuBar;
  wxMenu *file = FileMenu(false);
  // The first call makes the history keep this menu up to date from now on; the second fills in
  // the entries already loaded, in this menu alone.
  manager->FileHistoryUseMenu(file);
  manager->FileHistoryAddFilesToMenu(file);
  bar->Append(file, "&File");
  bar->Append(ViewMenu(false), "&View");
  bar->Append(HelpMenu("&About moltix..."), "&Help");
  SetMenuBar(bar);

  wxToolBar *tb = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
  tb->AddTool(wxID_NEW, "New", wxArtProvider::GetBitmap(wxART_NEW, wxART_TOOLBAR));
  tb->AddTool(wxID_OPEN, "Open", wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_TOOLBAR));
  tb->AddTool(wxID_SAVE, "Save", wxArtProvider::GetBitmap(wxART_FILE_SAVE, wxART_TOOLBAR));
  tb->AddSeparator();
  tb->AddTool(wxID_CUT, "Cut", wxArtProvider::GetBitmap(wxART_CUT, wxART_TOOLBAR));
  tb->AddTool(wxID_COPY, "Copy", wxArtProvider::GetBitmap(wxART_COPY, wxART_TOOLBAR));
  tb->AddTool(wxID_PASTE, "Paste", wxArtProvider::GetBitmap(wxART_PASTE, wxART_TOOLBAR));
  tb->AddSeparator();
  tb->AddTool(wxID_PRINT, "Print", wxArtProvider::GetBitmap(wxART_PRINT, wxART_TOOLBAR));
  tb->AddTool(wxID_ABOUT, "About", wxArtProvider::GetBitmap(wxART_HELP, wxART_TOOLBAR));
  tb->Realize();

  wxStatusBar *sb = CreateStatusBar(4);
  // The -1 pane takes the width left over by the three fixed panes, which OnIdle fills.
  const int widths[] = {-1, 40, 40, 40};
  sb->SetStatusWidths(4, widths);
  SetStatusText("Ready", 0);

  // Includes keys that the menu labels don't show, such as Ctrl+Insert, F6 and Ctrl+E. Plain N
  // opens the coordinates just as Ctrl+E does.
  wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'C', wxID_COPY},
      {wxACCEL_CTRL, WXK_INSERT, wxID_COPY},
      {wxACCEL_SHIFT, WXK_DELETE, wxID_CUT},
      {wxACCEL_CTRL, 'X', wxID_CUT},
      {wxACCEL_CTRL, 'V', wxID_PASTE},
      {wxACCEL_SHIFT, WXK_INSERT, wxID_PASTE},
      {wxACCEL_ALT, WXK_BACK, wxID_UNDO},
      {wxACCEL_CTRL, 'Z', wxID_UNDO},
      {wxACCEL_CTRL, 'N', wxID_NEW},
      {wxACCEL_CTRL, 'O', wxID_OPEN},
      {wxACCEL_CTRL, 'P', wxID_PRINT},
      {wxACCEL_CTRL, 'S', wxID_SAVE},
      {wxACCEL_CTRL, 'I', ID_FILE_IMPORT},
      {wxACCEL_NORMAL, WXK_F6, wxID_MDI_WINDOW_NEXT},
      {wxACCEL_SHIFT, WXK_F6, wxID_MDI_WINDOW_PREV},
      {wxACCEL_CTRL, 'E', ID_EDIT_COORDS},
      {wxACCEL_NORMAL, 'N', ID_EDIT_COORDS},
  };
  SetAcceleratorTable(wxAcceleratorTable(int(sizeof(keys) / sizeof(keys[0])), keys));
}

void CMainFrame::OnAbout(wxCommandEvent &) {
  AboutDlg dlg(this);
  MoltixShowModal(dlg);
}

void CMainFrame::OnToggleToolBar(wxCommandEvent &) {
  if (GetToolBar()) GetToolBar()->Show(!GetToolBar()->IsShown());
  // Showing or hiding a bar doesn't lay out the frame again by itself; the size event makes the
  // MDI area take up or give back the space.
  SendSizeEvent();
}

void CMainFrame::OnToggleStatusBar(wxCommandEvent &) {
  if (GetStatusBar()) GetStatusBar()->Show(!GetStatusBar()->IsShown());
  SendSizeEvent();
}

void CMainFrame::OnUpdateToolBar(wxUpdateUIEvent &e) {
  e.Check(GetToolBar() && GetToolBar()->IsShown());
}

void CMainFrame::OnUpdateStatusBar(wxUpdateUIEvent &e) {
  e.Check(GetStatusBar() && GetStatusBar()->IsShown());
}

void CMainFrame::OnNewWindow(wxCommandEvent &) {
  wxDocument *doc = GetDocumentManager()->GetCurrentDocument();
  // Adds another view to the same document, so both windows edit the same data. Without a current
  // document nothing happens.
  if (doc) doc->GetDocumentTemplate()->CreateView(doc);
}

void CMainFrame::OnIdle(wxIdleEvent &e) {
  if (wxStatusBar *sb = GetStatusBar()) {
    const struct {
      wxKeyCode key;
      const char *text;
    } panes[] = {{WXK_CAPITAL, "CAP"}, {WXK_NUMLOCK, "NUM"}, {WXK_SCROLL, "SCRL"}};
    // Pane 0 holds the messages, so key i belongs to pane i + 1: "NUM" at index 1 goes to pane 2.
    for (int i = 0; i < 3; i++) {
      wxString want = wxGetKeyState(panes[i].key) ? panes[i].text : "";
      // Idle events come often; writing only a changed text avoids needless repainting.
      if (sb->GetStatusText(i + 1) != want) sb->SetStatusText(want, i + 1);
    }
  }
  // Lets the toolkit's own idle processing go on.
  e.Skip();
}

// ---- child frame ----------------------------------------------------------

CChildFrame *CChildFrame::Create(wxDocument *doc, wxView *view) {
  // The cast is unchecked and relies on OnInit having made the CMainFrame the top window.
  auto *parent = static_cast<wxMDIParentFrame *>(wxGetApp().GetTopWindow());
  return new CChildFrame(doc, view, parent);
}

CChildFrame::CChildFrame(wxDocument *doc, wxView *view, wxMDIParentFrame *parent)
    : wxDocMDIChildFrame(doc, view, parent, wxID_ANY, doc->GetUserReadableName()) {
  auto *bar = new wxMenuBar;
  // Kept in a member because the destructor has to unregister this same menu.
  fileMenu_ = FileMenu(true);
  doc->GetDocumentManager()->FileHistoryUseMenu(fileMenu_);
  doc->GetDocumentManager()->FileHistoryAddFilesToMenu(fileMenu_);
  bar->Append(fileMenu_, "&File");

  auto *edit = new wxMenu;
  edit->Append(wxID_UNDO, "&Undo\tCtrl+Z");
  edit->AppendSeparator();
  edit->Append(wxID_CUT, "Cu&t\tCtrl+X");
  edit->Append(wxID_COPY, "&Copy\tCtrl+C");
  edit->Append(wxID_PASTE, "&Paste\tCtrl+V");
  edit->AppendSeparator();
  edit->Append(ID_EDIT_AXIS, "Edit a&xis properties...", "Edit axis properties\nAxis properties");
  edit->Append(ID_EDIT_COORDS, "Edit c&oordinates...\tN", "Numerically edit coordinates.");
  edit->AppendSeparator();
  edit->Append(ID_CURVE_NORMALIZE, "&Normalize curve");
  edit->Append(ID_CURVE_SCALE, "&Scale and offset curve...");
  bar->Append(edit, "&Edit");
  bar->Append(ViewMenu(true), "&View");

  auto *window = new wxMenu;
  window->Append(ID_WINDOW_NEW, "&New Window");
  window->Append(wxID_MDI_WINDOW_CASCADE, "&Cascade");
  window->Append(wxID_MDI_WINDOW_TILE_HORZ, "&Tile");
  window->Append(wxID_MDI_WINDOW_ARRANGE_ICONS, "&Arrange Icons");
  bar->Append(window, "&Window");
  bar->Append(HelpMenu("&About Moltix..."), "&Help");
  SetMenuBar(bar);
  Maximize();
}

CChildFrame::~CChildFrame() {
  // The menu dies with the frame, so the history must forget it first or it would later update a
  // deleted menu. The manager may already be gone at shutdown, hence the test.
  if (wxDocManager *m = wxDocManager::GetDocumentManager()) m->FileHistoryRemoveMenu(fileMenu_);
}
