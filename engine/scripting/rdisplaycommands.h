// The console's commands for what the driver sees: the signal graphs, the
// frame-rate line of the statistics overlay, the pacenote editor, a movie
// played full-window and the dashboard's shift-light table.
#pragma once

bool CmdGraph(const char *line);          // "graph [step] [delta] <min> <max> <var>" | "graph clear"
bool CmdFpsOn(const char *line);          // "fps on"
bool CmdFpsOff(const char *line);         // "fps off"
bool CmdPacenotesEdit(const char *line);  // "pacenotes edit"
bool CmdPacenotesSave(const char *line);  // "pacenotes save": the track's pacenotes.ini
bool CmdPacenotesExit(const char *line);  // "pacenotes exit"
bool CmdMoviePlay(const char *line);      // "movieplay <movie> <picture> <scaleX> <scaleY>"
bool CmdRpmWarnMatrix(const char *line);  // "rpmwarnmatrix <led> <gear row> <rpm>"
bool CmdRpmWarnMatrix2(const char *line); // "rpmwarnmatrix2 <led> <gear> <rpm>": gears from 1
