#pragma once
// The name of the function that holds a code address, read from the symbol tables of the ELF
// file the address was loaded from, without the heap, stdio or locks of its own: for the crash
// report, whose thread may have faulted inside malloc. The module is found through the dynamic
// loader's list (dl_iterate_phdr, which takes the loader's lock), its file mapped read-only
// (open, fstat, mmap) and kept mapped for later lookups; both the full symbol table and the
// dynamic one are searched, and the nearest function symbol at or below the address names it,
// as libunwind names procedures. Code outside every module (compiled managed code) has no name.
//
// Threads: one caller at a time (the mapped files are kept in static storage); async-signal-safe
// otherwise.

#include <cstddef>
#include <cstdint>

namespace morix
{
// The raw (mangled) name into name (always terminated when size is not 0, cut to fit); false
// when no module or symbol holds the address.
bool FindElfSymbolName(uintptr_t address, char* name, size_t size);
// The file of the loaded module whose segments hold the address ("/proc/self/exe" for the main
// program) into path, cut to fit; false when none does (code compiled at run time).
bool FindLoadedModulePath(uintptr_t address, char* path, size_t size);
} // namespace morix
