#pragma once
// The managed classes and the method of "MorixEngine.TextRenderingModule.dll" (namespace
// "MorixEngine") that native text code needs: the element classes of the arrays the font and
// text-generator calls make, and the static method that tells scripts a dynamic font's texture
// was rebuilt. Looked up on first use and kept until the scripting domain unloads; the next
// use after a new domain starts looks them up again. A missing class stays null quietly, a
// missing method is logged when the record is filled and stays null.
//
// Main thread (the thread that loads the assemblies and calls into scripts).

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
class Font;

extern const char* const kTextRenderingModuleAssembly; // "MorixEngine.TextRenderingModule.dll"

// Six entries, in this order.
struct TextRenderingScriptingClasses
{
    MonoClass* characterInfo;
    // Font.InvokeTextureRebuilt_Internal(Font), static.
    MonoMethod* invokeTextureRebuilt;
    MonoClass* textGenerator;
    MonoClass* uiCharInfo;
    MonoClass* uiLineInfo;
    MonoClass* uiVertex;
};
static_assert(sizeof(TextRenderingScriptingClasses) == 6 * sizeof(void*), "the record has six entries");

// The record, filled on first use (label "ScriptManager"), with its refill and release joined
// to the domain callbacks once; null while no scripting manager exists or it has not loaded the
// module's assembly.
const TextRenderingScriptingClasses* GetTextRenderingScriptingClasses();
// Frees the record; the next GetTextRenderingScriptingClasses fills a new one.
void ReleaseTextRenderingScriptingClasses();

// Calls the texture-rebuilt method with the font's managed object (made when missing). Nothing
// without the method or a managed object; a thrown exception is logged, never passed on.
void InvokeFontTextureRebuilt(Font& font);
} // namespace morix
