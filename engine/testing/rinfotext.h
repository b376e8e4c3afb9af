// Settings written as dotted "key=value" lines ("resolution.width=640"),
// turned into the info format's trees, which the settings reader needs. A
// key may hold a value and children at once ("envmap.live_track=1" and
// "envmap.live_track.fbo=1"). Lines without '=' pass as comments.
#pragma once

#include <string>

std::string RInfoText(const std::string &dottedLines);
