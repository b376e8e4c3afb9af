// The model tools behind the editor's menu row and keys: the questions they
// ask, the progress they show and the boxes that end them, around the
// tools of modeltools/.
#pragma once

// Menu button i (0..12) when it is one of the model tools' (those that need
// a track only with one); false when it is not.
bool ModelToolMenuCommand(int i);
// I (import) and Ctrl+W (VRML export); false for any other key.
bool ModelToolKey(int key);

void ConvertScgtWrlCommand();
// Asks for the filter; the menu then drops the cached collision tree.
bool ImportDofsCommand();
void AddLightingCommand();
bool ConvertAseBatchCommand(); // asks, converts, shows the collected problems
void SplitterCommand();        // asks for the cell size
void CutAseCommand();
// Empty input: asked for; empty output: "<track>/ase", or "output" without
// a track.
bool CutAseMultiSubCommand(const char *input, const char *outputFolder, bool showMessage);
void WriteShaderTemplatesCommand();
void AutoAseToDof();
void OptimizeDofsCommand();
void ExportDofToWrlCommand();
