// The console's commands for the track and the models: switching and
// reloading the track, the road splines, the lidar point cloud, the
// movable objects' commands and optimising a DOF file in place.
#pragma once

bool CmdOptimizeDof(const char *line); // "optimize_dof <file>": rewritten only when something went
bool CmdReloadTrack(const char *line); // "reload track"
bool CmdTrackLoad(const char *line);   // "track load <name>": the old track back when it fails
bool CmdSplineMove(
    const char *line); // "spline move <dy>": the line under the focus car's first wheel
bool CmdSplineSave(const char *line);    // "spline save": the track's spline.ini
bool CmdSplineSqueeze(const char *line); // "spline squeeze <f>": the edges' heights smoothed
bool CmdSplineSpace(const char *line);   // "spline space <gap>": the debug copy of the lines
bool CmdLidarMoveX(const char *line);    // "lidar movex <dx>"
bool CmdLidarMoveY(const char *line);    // "lidar movey <dy>"
bool CmdLidarMoveZ(const char *line);    // "lidar movez <dz>"
bool CmdLidarConvert(
    const char *line);            // "lidar convert": the scans' text blocks, recentred, loaded
bool CmdAnicmd(const char *line); // "anicmd <group> <words>" | "anicmd reset"
