// The script commands: the documentation of the script functions and types,
// compiling, loading, reloading and removing compiled scripts, running
// command scripts, editing a script, and waiting.
#pragma once

bool CmdDocScriptFuncs(const char *line);  // "doc scriptfuncs": scriptFuncs.txt
bool CmdDocScriptTypes(const char *line);  // "doc scripttypes": scripttypes.txt
bool CmdCompileTrack(const char *line);    // "compile track <file>" in the track's folder
bool CmdCompile(const char *line);         // "compile <file>"
bool CmdReloadScripts(const char *line);   // "reload scripts": the track's and the cars'
bool CmdRemoveScripts(const char *line);   // "remove scripts": every group emptied
bool CmdRunTrack(const char *line);        // "run track <file.rcx>" into group 0
bool CmdRun(const char *line);             // "run <file.rcx>" into group 0, else a command script
bool CmdRunPaintTrack(const char *line);   // "runpaint track <file.rcx>" into group 1
bool CmdRunPaint(const char *line);        // "runpaint <file.rcx>"
bool CmdRunPhysTrack(const char *line);    // "runphys track <file.rcx>" into group 2
bool CmdRunPhys(const char *line);         // "runphys <file.rcx>"
bool CmdEditScriptTrack(const char *line); // "edit script track <file>"
bool CmdEditScript(const char *line);      // "edit script <file>"
bool CmdWait(const char *line);            // "wait <ms expression>": holds the caller
