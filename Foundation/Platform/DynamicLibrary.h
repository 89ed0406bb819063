#pragma once
// Shared libraries through the system loader, with one process-wide table from library
// name to handle: a name opened twice is opened once and gives the same handle. Names go
// to the loader unchanged (no folder search, prefix or extension is added).
//
// A library that cannot be opened answers null without a message; its callers report it
// in their own words. A missing symbol answers null and logs
// "Could not load symbol <name> : <loader text>".
//
// Main thread only: the table has no lock (loading and unloading happen at start-up and
// shutdown).

#include <cstddef>

#include "Foundation/Strings/String.h"

namespace morix
{
// Opens with every symbol bound at once; global makes its symbols visible to libraries
// opened later. A failed open leaves no entry, so a later call asks the loader again.
void* LoadDynamicLibrary(const String& name, bool global);
// The handle only when the process already has the library loaded; nothing is loaded.
void* GetLoadedDynamicLibrary(const String& name);
// Closes and forgets by name, or the first entry in name order with this handle. Names
// and handles not in the table are left alone.
void UnloadDynamicLibrary(const String& name);
void UnloadDynamicLibrary(void* handle);

void* LookupSymbol(void* handle, const String& symbolName);
// Loads the library (not global) and looks the symbol up; a library that does not load
// answers null without a message.
void* LoadSymbol(const String& libraryName, const String& symbolName);

struct DynamicLibraryFunction
{
    const char* symbolName; // null ends the list
    void** function;        // the address of the caller's function-pointer variable
};
// Fills the variables in order and stops at the first symbol not found (that variable is
// set to null, later ones are left untouched): true only when every symbol was found.
bool LoadDynamicLibraryFunctions(const String& libraryName, const DynamicLibraryFunction* functions);

// The name followed by ".so", whatever it already ends with.
String AppendSharedLibraryExtension(const String& name);

// Entries in the table; for tests and diagnostics.
size_t GetDynamicLibraryTableSize();
} // namespace morix
