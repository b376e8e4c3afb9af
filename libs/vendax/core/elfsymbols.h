// Function names of code addresses from the symbol tables of the loaded
// modules' files, for call-stack reports of programs that export no symbols.
#pragma once

#include <cstddef>

// Name (mangled as stored) of the function that holds addr, and addr's offset
// in it; false when no module or symbol holds it. Reads each module's file on
// first use; not for a handler of a fault inside the heap.
bool QFindFunction(const void *addr, char *name, size_t size, size_t *offset);
