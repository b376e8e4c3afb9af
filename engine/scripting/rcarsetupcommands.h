// The car setup and analysis commands; each works on the scene's cars.
#pragma once

bool CmdAnalyse(const char *line); // "analyse tires": the tyre-stability analysis of the focus car
bool CmdDynaxoSpare(const char *line); // "dynaxo spare <index> <value>": a physics plug-in's spare of the local car
bool CmdDynaxoAux0(const char *line);  // "dynaxo aux0 <n>": the networked physics client's auxiliary 0
bool CmdDynaxoMotionNoiseGain(const char *line); // "dynaxo motionnoisegain <gain>": the same client's
