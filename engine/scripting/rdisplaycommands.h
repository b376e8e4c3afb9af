// The console's commands for what the driver sees: the debug drawings shown
// and hidden, the signal graphs, the frame-rate line of the statistics
// overlay, the camera and its field of view, the console itself, the info
// line, the window (cleared, full screen, a picture over it), the pacenote
// editor, a movie played full-window and the dashboard's shift-light table.
#pragma once

bool CmdHide(
    const char
        *line); // "hide carpoints|carbbox|lidar|aero|ailines|splines|timelines|traffic|names"
bool CmdShow(const char *line);           // "show " and the same words
bool CmdImage(const char *line);          // "image <file>": over the whole window at once
bool CmdFov(const char *line);            // "fov <degrees>": the focus car's current car camera
bool CmdCamera(const char *line);         // "camera <0..9>": the car camera, in the car-camera mode
bool CmdConsoleEnable(const char *line);  // "console enable"
bool CmdConsoleDisable(const char *line); // "console disable"
bool CmdInfo(const char *line);           // "info <text>": the on-screen info line
bool CmdClear(const char *line);          // "clear": a black frame
bool CmdFullscreen(const char *line);     // "fullscreen"

bool CmdGraph(const char *line);         // "graph [step] [delta] <min> <max> <var>" | "graph clear"
bool CmdFpsOn(const char *line);         // "fps on"
bool CmdFpsOff(const char *line);        // "fps off"
bool CmdPacenotesEdit(const char *line); // "pacenotes edit"
bool CmdPacenotesSave(const char *line); // "pacenotes save": the track's pacenotes.ini
bool CmdPacenotesExit(const char *line); // "pacenotes exit"
bool CmdMoviePlay(const char *line);     // "movieplay <movie> <picture> <scaleX> <scaleY>"
bool CmdRpmWarnMatrix(const char *line); // "rpmwarnmatrix <led> <gear row> <rpm>"
bool CmdRpmWarnMatrix2(const char *line); // "rpmwarnmatrix2 <led> <gear> <rpm>": gears from 1
