#pragma once
// The name of the function that holds a code address, read from the symbol tables of the ELF
// file the address was loaded from, without the heap, stdio or locks of its own: for the crash
// report, whose thread may have faulted inside malloc. The module is found through the dynamic
// loader's list (dl_iterate_phdr, which takes the loader's lock), its file mapped read-only
// (open, fstat, mmap) and kept mapped for later lookups; both the full symbol table and the
// dynamic one are searched, and the function symbol whose extent (its value and size) holds the
// address names it. A library stripped to its dynamic symbols exports few of its functions: an
// address in one it keeps to itself lies outside every symbol's extent and has no name (the
// nearest exported symbol below it would be a wrong one), and a report then names it by its
// module and the offset into it. Code outside every module (compiled managed code) has neither.
//
// Threads: one caller at a time (the mapped files are kept in static storage); async-signal-safe
// otherwise.

#include <cstddef>
#include <cstdint>

namespace morix
{
// The raw (mangled) name of the function whose extent holds the address into name (always
// terminated when size is not 0, cut to fit), and its first byte's address into start when start
// is not null; false when no module or symbol holds the address.
bool FindElfSymbolName(uintptr_t address, char* name, size_t size, uintptr_t* start = nullptr);
// The file of the loaded module whose segments hold the address (the main program's file as
// /proc/self/exe links to it) into path, cut to fit, and the module's load bias (what its file
// addresses are moved by, so that address - bias is the address in the file) into bias when bias
// is not null; false when none does (code compiled at run time).
bool FindLoadedModulePath(uintptr_t address, char* path, size_t size, uintptr_t* bias = nullptr);
} // namespace morix
