// The curve editor's application, its frames and menus.
#pragma once

#include <wx/app.h>
#include <wx/docmdi.h>

class wxDocManager;

class CMoltixApp : public wxApp {
public:
  bool OnInit() override;
  int OnExit() override;
  ~CMoltixApp() override;

  wxDocManager *GetDocManager() const { return docManager_; }
  class CMainFrame *GetMainFrame() const {
    return mainFrame_;
  }

private:
  wxDocManager *docManager_ = nullptr;
  class CMainFrame *mainFrame_ = nullptr;
};

// The MDI parent: menu shown without documents, toolbar, status bar with
// the message pane and "CAP", "NUM", "SCRL".
class CMainFrame : public wxDocMDIParentFrame {
public:
  explicit CMainFrame(wxDocManager *manager);

private:
  void OnAbout(wxCommandEvent &);
  void OnToggleToolBar(wxCommandEvent &);
  void OnToggleStatusBar(wxCommandEvent &);
  void OnUpdateToolBar(wxUpdateUIEvent &e);
  void OnUpdateStatusBar(wxUpdateUIEvent &e);
  void OnNewWindow(wxCommandEvent &);
  void OnNextPane(wxCommandEvent &) { ActivateNext(); }
  void OnPrevPane(wxCommandEvent &) { ActivatePrevious(); }
  void OnDisable(wxUpdateUIEvent &e) { e.Enable(false); }
  void OnIdle(wxIdleEvent &e);
};

// The frame of one view, with the document menu.
class CChildFrame : public wxDocMDIChildFrame {
public:
  static CChildFrame *Create(wxDocument *doc, wxView *view);
  ~CChildFrame() override;

private:
  CChildFrame(wxDocument *doc, wxView *view, wxMDIParentFrame *parent);
  wxMenu *fileMenu_ = nullptr;
};

wxDECLARE_APP(CMoltixApp);
