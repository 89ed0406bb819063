/*
 * Starts and stops the one FreeType library together with the state its users share. Initialize
 * makes the name lists empty and leaves the installed-font table alone, so the costlier parts come
 * into being on first use. Shutdown takes down whatever a run created and clears the pointers and
 * flags.
 */
#include "Modules/TextRendering/FontEngine/FontEngine.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"

namespace morix
{
namespace
{
FontEngineState s_FontEngine;

dynamic_array<String>* NewNameList() { return MORIX_NEW(dynamic_array<String>, kMemFont, kMemFont); }

void DeleteNameList(dynamic_array<String>*& list)
{
    if (list == nullptr)
        return;
    list->ReleaseStorage();
    MORIX_DELETE(list, kMemFont);
    list = nullptr;
}
} // namespace

FontEngineState& GetFontEngineState() { return s_FontEngine; }

namespace FontEngine
{
void Initialize()
{
    s_FontEngine.fontFolders = NewNameList();
    s_FontEngine.fallbackFamilies = NewNameList();
    FreeTypeLibraryHandle library = nullptr;
    if (StartFreeTypeLibrary(library) != 0)
    {
        MORIX_LOG_ERROR("Could not initialize FreeType");
        library = nullptr;
    }
    s_FontEngine.library = library;
    // Set after a failure too: Shutdown then passes the null library on, which DoneFreeTypeLibrary
    // ignores.
    s_FontEngine.libraryStarted = true;
    RegisterFieldRename("CharacterInfo", "width", "advance");
}

void Shutdown()
{
    // The bitmap's pixels were allocated through the library, so they must go back before the
    // library ends.
    if (s_FontEngine.conversionBitmapCreated)
    {
        ReleaseConversionBitmap(s_FontEngine.library);
        s_FontEngine.conversionBitmapCreated = false;
    }
    if (s_FontEngine.libraryStarted)
    {
        DoneFreeTypeLibrary(s_FontEngine.library);
        s_FontEngine.library = nullptr;
        s_FontEngine.libraryStarted = false;
    }
    DestroyOSFontTable();
    DeleteNameList(s_FontEngine.fontFolders);
    DeleteNameList(s_FontEngine.fallbackFamilies);
}
} // namespace FontEngine
} // namespace morix
