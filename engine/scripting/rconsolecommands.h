// The console-level, network and simulation-control commands: the ones the
// interpreter itself defines. Each takes the whole (cut) command line.
#pragma once

bool CmdCrash(const char *line);       // "crash": does not return
bool CmdExit(const char *line);        // "exit...": posts the Escape key
bool CmdEcho(const char *line);        // "echo <text>" on the line channel
bool CmdGameState(const char *line);   // "game_state" to the remote peers
bool CmdPing(const char *line);        // "ping" to the remote peers
bool CmdControlRace(const char *line); // "control race": a debug line
bool CmdStartSlaves(const char *line); // "start slaves"
bool CmdStopSlaves(const char *line);  // "stop slaves"
bool CmdSvMaster(const char *line);    // "svmaster <host>": the auto-join link's server
bool CmdTerminal(const char *line);    // "terminal": a text console for the process
bool CmdMultiview(const char *line);   // "mv <script line>" to the multiview slaves
bool CmdMultiplayer(const char *line); // "mp <command>" to every client
bool CmdPauseOn(const char *line);     // "pause on"
bool CmdPauseOff(const char *line);    // "pause off"
bool CmdPause(const char *line);       // "pause": toggles
bool CmdRealTime(const char *line);    // "realtime <scale>" from position 9
bool CmdSafety(const char *line);      // "safety <n>": the controllers' safety mask
