#pragma once
// The managed classes of "MorixEngine.TilemapModule.dll" the tile script calls use, found by
// name once and kept until the scripting domain unloads: the first use makes the record and
// registers the pair of domain hooks (made again after a new domain, freed before an unload).
// A class the assembly lacks stays null after "Unable to find type [%s]%s.%s".
//
// Main thread only.

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
struct TilemapScriptingClasses
{
    MonoClass* iTilemap = nullptr;
    MonoClass* tile = nullptr;
    MonoClass* tileAnimationData = nullptr;
    MonoClass* tileBase = nullptr;
    MonoClass* tileData = nullptr;
};

constexpr const char* kTilemapModuleAssembly = "MorixEngine.TilemapModule.dll";
constexpr const char* kTilemapNamespace = "MorixEngine.Tilemaps";

// The current record, made (and the domain hooks registered) on first use.
TilemapScriptingClasses* GetTilemapScriptingClasses();
// A new record filled by name; it becomes the current one.
void CreateTilemapScriptingClasses();
// Frees the current record; the pointer becomes null.
void ReleaseTilemapScriptingClasses();
// The current record without making one (null when none).
TilemapScriptingClasses* PeekTilemapScriptingClasses();
} // namespace morix
