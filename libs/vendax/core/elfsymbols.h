// Function names of code addresses from the symbol tables of the loaded
// modules' files, for call-stack reports of programs that export no symbols.
//
// A module's tables are mapped from its file once, and never let go: the
// crash report loads every module's tables before any crash (QLoadFunctionTables),
// so that inside a signal handler a name is found by reading memory alone.
#pragma once

#include <cstddef>

// Maps the tables of every module loaded now that has none yet.
void QLoadFunctionTables();

// Name (mangled as stored) of the function that holds addr, and addr's offset
// in it; false when no module or symbol holds it. Maps a module's tables on
// first use.
bool QFindFunction(const void *addr, char *name, size_t size, size_t *offset);

// The same from the tables mapped so far only: no heap, no file, no lock, so
// a handler of a fault inside the heap may call it.
bool QFindLoadedFunction(const void *addr, char *name, size_t size, size_t *offset);
