// The engine's one entry for text commands. The console's input line, its
// remote channels, the network's command message, scripts, command scripts,
// trigger lines and a few fixed engine commands all end here.
//
// A line passes three stages in turn: console, manager (only with a
// manager), track (only with a track loaded). In each, its first character
// selects a group of keywords tried in the order of the command table
// (rcommandtable.cpp); the first match runs. A line no stage understood
// prints "** Did not understand console command '%.40s'" on the console and
// as a warning. Lines longer than 256 characters are cut; empty lines and
// lines starting with ';' or '*' are ignored.
#pragma once

void vkExecCommand(const char *line);
// A line that came from a remote peer (the console socket or server, the
// multiplayer server, a multiview master): it runs only when its keyword is
// remote-safe, else the console answers that it was refused (false).
bool vkExecRemoteCommand(const char *line);
// Whether the line being run came from a remote console, on this thread:
// a command script it starts runs its lines as remote lines too.
bool vkIsRemoteCommand();
// A remote line refused by its command's own rule (its argument): the
// same answer as a row that is not remote-safe.
void vkRefuseRemoteCommand(const char *line);

extern const char *const VK_NOT_UNDERSTOOD; // "** Did not understand console command '%.40s'"
extern const char *const VK_REMOTE_REFUSED; // the answer to a refused remote line
