#pragma once
// FontEngine: the process-wide font service every dynamic font reaches FreeType through. It
// owns the one FreeType library (on the engine's memory, label "Font"), the state the glyph
// conversion shares, the installed-font table and two lists of names (the font folders the
// installed-font scan found and the built-in fallback families).
//
// The engine lives exactly as long as the Font class is initialised: the Font type record
// carries FontEngine::Initialize and FontEngine::Shutdown as its class callbacks, so the type
// registry starts it at the end of engine start-up and stops it at engine shutdown, after the
// remaining objects (and with them every font's faces) are gone. Nothing else starts or stops
// it. A library that could not be made leaves the engine running without faces: every FreeType
// call then fails and no glyph renders.
//
// Main thread only; nothing is locked.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

namespace morix
{
class OSFontTable;

struct FontEngineState
{
    // Null when creation failed (or while stopped).
    FreeTypeLibraryHandle library = nullptr;
    // Set by Initialize, also when creation failed; cleared by Shutdown.
    bool libraryStarted = false;
    // Set once the glyph conversion made its bitmap (on first use).
    bool conversionBitmapCreated = false;
    // The installed-font table; null until first needed in a run.
    OSFontTable* osFontTable = nullptr;
    // Folders found by the installed-font scan; its strings under "Font".
    dynamic_array<String>* fontFolders = nullptr;
    // The built-in fallback family names, filled on first use.
    dynamic_array<String>* fallbackFamilies = nullptr;
};

// The engine's state, read by the font engine's parts directly.
FontEngineState& GetFontEngineState();

namespace FontEngine
{
// The Font class's initialise callback: the two lists, the library ("Could not initialize
// FreeType" when that fails), and the rename of "CharacterInfo"'s "width" to "advance".
void Initialize();
// The Font class's clean-up callback: the conversion bitmap, the library, the installed-font
// table and both lists, in that order.
void Shutdown();
} // namespace FontEngine
} // namespace morix
