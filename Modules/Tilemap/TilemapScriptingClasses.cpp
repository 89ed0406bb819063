/*
 * Keeps one process-wide record of managed classes, looked up by name, behind a single pointer.
 * The first Get builds the record and hands the create and release functions to the domain
 * callbacks, which from then on replace or drop it.
 */
#include "Modules/Tilemap/TilemapScriptingClasses.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"

namespace morix
{
namespace
{
TilemapScriptingClasses* s_Classes = nullptr;
} // namespace

TilemapScriptingClasses* GetTilemapScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        CreateTilemapScriptingClasses();
        RegisterDomainCallbacks(&CreateTilemapScriptingClasses, &ReleaseTilemapScriptingClasses);
    }
    return s_Classes;
}

// Null before the first use and after a release, so callers must check the result.
TilemapScriptingClasses* PeekTilemapScriptingClasses() { return s_Classes; }

void CreateTilemapScriptingClasses()
{
    // A record already current (the domain hook after a first use in the same domain) is
    // replaced, never leaked.
    ReleaseTilemapScriptingClasses();
    s_Classes = MORIX_NEW(TilemapScriptingClasses, kMemScriptManager);
    s_Classes->iTilemap = FindManagedClassOrLog(kTilemapModuleAssembly, kTilemapNamespace, "ITilemap");
    s_Classes->tile = FindManagedClassOrLog(kTilemapModuleAssembly, kTilemapNamespace, "Tile");
    s_Classes->tileAnimationData = FindManagedClassOrLog(kTilemapModuleAssembly, kTilemapNamespace, "TileAnimationData");
    s_Classes->tileBase = FindManagedClassOrLog(kTilemapModuleAssembly, kTilemapNamespace, "TileBase");
    s_Classes->tileData = FindManagedClassOrLog(kTilemapModuleAssembly, kTilemapNamespace, "TileData");
}

// Accepts having no record, which lets CreateTilemapScriptingClasses call it unconditionally. The
// pointer is nulled so that a later Get builds a record and does not return freed memory.
void ReleaseTilemapScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    MORIX_DELETE(s_Classes, kMemScriptManager);
    s_Classes = nullptr;
}
} // namespace morix
