// Mode 3, model properties: the flags of the track's models. The selection
// (node indices) lives across modes, its nodes shown again when the mode
// changes; a selected node blinks while the mode is on.
#pragma once

#include "editormode.h"

#include "vendax/core/qtimer.h"

#include <vector>

class Editor;
class QButton;
class QDialog;
class QEvent;
class QListBox;
class RTrackNode;

class ModelPropsMode final : public EditorMode {
public:
  explicit ModelPropsMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Model properties (F4)"; }
  void Activate() override;
  void Operation(int i) override;
  bool Key(int key, QWindow *) override;
  void Hud() override;
  void Paint(int) override;

  void ShowSelection();
  void ClearSelection();
  const std::vector<int> &Selection(); // node indices
  void SelectNode(int node);           // added once
  void SelectOnly(int node);           // the selection is that node alone
  // All selected nodes get the flag when they disagree on it, else each flips.
  void ToggleFlag(int bit);
  void CopyFlagsToGroup();
  void WriteReport(); // report.txt of the one selected node's model
  // "Select prop": every node's name in a list; Enter or "Ok" selects the
  // listed node and turns the view to it, Esc, H or "Cancel" close it.
  void OpenDialog();
  void CloseDialog();
  bool DialogOpen();
  QListBox *DialogList();
  // Sees every event first while the mode is on: the dialog's buttons.
  bool Filter(QEvent *e);

private:
  struct PropDialog {
    QDialog *dialog = nullptr;
    QListBox *list = nullptr;
    QButton *ok = nullptr, *cancel = nullptr;
  };

  RTrackNode *PropNode(int i);
  int PropNodeCount();
  void RestartSelectionTimer();
  void TakeListedNode();

  Editor &editor_;
  std::vector<int> selectedNodes_;
  QTimer selectionTimer_, stippleTimer_;
  PropDialog prop_;
};
