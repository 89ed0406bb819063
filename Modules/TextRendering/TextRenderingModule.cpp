/*
 * Connects text rendering to the rest of the engine through callbacks and a function table. Core
 * code reaches the generators and fonts through the table held in s_Interface, which
 * initialisation fills and publishes and clean-up withdraws and frees. The generator cache is the
 * shared state: the frame hook collects unused entries, while scene loads, font changes and
 * clean-up clear it. RegisterTextRenderingModule only hands over the three callbacks; the work
 * happens when they run.
 */
#include "Modules/TextRendering/TextRenderingModule.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Modules/TextRendering/Bindings/FontBindings.h"
#include "Modules/TextRendering/Bindings/TextComponentBindings.h"
#include "Modules/TextRendering/Bindings/TextGeneratorBindings.h"
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"

namespace morix
{
namespace
{
TextRenderingModuleInterface* s_Interface = nullptr;

// The font goes in as the address of its record, not as the Font itself. The frame hook and scene
// loads drop generators from the cache, so core code should ask again rather than keep the
// pointer.
TextMeshGeneratorResult* GetGeneratorForCore(const UTF16String& text, Font& font, int32_t anchor, int32_t alignment, bool richText,
                                             bool pixelCorrect, float wrapWidth, float tabSize, float lineSpacing, float pixelsPerUnit,
                                             ColorRGBA32 color, int32_t fontSize, int32_t fontStyle)
{
    return TextMeshGenerator::Get(text, &font.GetRecord(), anchor, alignment, richText, pixelCorrect, wrapWidth, tabSize, lineSpacing,
                                  pixelsPerUnit, color, fontSize, fontStyle);
}

// The downcast has no run-time check, so the result passed in must be one that GetGeneratorForCore
// returned. CursorIndexForCore relies on the same rule.
Vector2f CursorPositionForCore(TextMeshGeneratorResult& generator, const Rectf& rect, int32_t index)
{
    return TextMeshGenerator::GetCursorPosition(static_cast<TextMeshGenerator&>(generator), rect, index);
}

int32_t CursorIndexForCore(TextMeshGeneratorResult& generator, const Rectf& rect, const Vector2f& point)
{
    return TextMeshGenerator::GetCursorIndex(static_cast<TextMeshGenerator&>(generator), rect, point);
}

int32_t CharactersThatFitForCore(Font& font, const UTF16String& text, int32_t fontSize, int32_t fontStyle, float width)
{
    return font.GetRecord().CountCharactersThatFit(text.GetUnits(), text.GetLength(), fontSize, static_cast<FontStyle>(fontStyle), width);
}

void TextRenderingFrameHook() { TextMeshGenerator::CollectUnused(); }

struct BindingRow
{
    const char* name;
    const void* function;
};

void ClearGeneratorsAtSceneLoad() { TextMeshGenerator::ClearCache(); }

// The clear comes before the rebuild, so a generator fetched while the meshes are rebuilt is laid
// out from the new glyph positions.
void RefreshTextMeshesForFonts()
{
    // The glyphs moved: every cached layout points at old texture rectangles.
    TextMeshGenerator::ClearCache();
    RebuildAllTextMeshes();
}

// Static storage matters here: SetFontChangeHooks receives the address, and clean-up compares that
// address to see whether these hooks are still the installed ones.
constexpr FontChangeHooks kFontChangeHooks{.textureRebuilt = &InvokeFontTextureRebuilt, .refreshTextMeshes = &RefreshTextMeshesForFonts};
} // namespace

void InitializeTextRenderingModule()
{
    // A second call without a clean-up between them keeps the existing table and only publishes it
    // again.
    if (s_Interface == nullptr)
    {
        s_Interface = MORIX_NEW(TextRenderingModuleInterface, kMemFont);
        s_Interface->GetTextMeshGenerator = &GetGeneratorForCore;
        s_Interface->GetCursorPosition = &CursorPositionForCore;
        s_Interface->GetCursorIndex = &CursorIndexForCore;
        s_Interface->Cleanup = &TextMeshGenerator::ClearCache;
        s_Interface->GetNumCharactersThatFit = &CharactersThatFitForCore;
    }
    SetTextRenderingInterface(s_Interface);
    SetFontChangeHooks(&kFontChangeHooks);
    InitializeTextMeshGeneratorCache();
    // The frame slots are optional: without the interface or its setter, initialisation carries on
    // with no frame hook.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetTextRenderingFrameHook != nullptr)
        frame->SetTextRenderingFrameHook(&TextRenderingFrameHook);
    GetEngineCallbacks().sceneIntegrated.RegisterUnique(&ClearGeneratorsAtSceneLoad);
}

void CleanupTextRenderingModule()
{
    // The table is withdrawn before it is deleted, so the published pointer never refers to freed
    // memory. The comparison leaves an interface published by someone else in place; the font
    // hooks and the frame hook are tested the same way.
    if (GetTextRenderingInterface() == s_Interface)
        SetTextRenderingInterface(nullptr);
    if (GetFontChangeHooks() == &kFontChangeHooks)
        SetFontChangeHooks(nullptr);
    MORIX_DELETE(s_Interface, kMemFont);
    s_Interface = nullptr;
    TextMeshGenerator::ClearCache();
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        frame != nullptr && frame->SetTextRenderingFrameHook != nullptr && frame->GetTextRenderingFrameHook != nullptr &&
        frame->GetTextRenderingFrameHook() == &TextRenderingFrameHook)
        frame->SetTextRenderingFrameHook(nullptr);
    GetEngineCallbacks().sceneIntegrated.Unregister(&ClearGeneratorsAtSceneLoad);
}

void RegisterTextRenderingBindings()
{
    // The include expands to one row for each binding. The closing null row keeps the array from
    // being empty, and the loop below skips it.
    static const BindingRow kRows[] = {
#define MORIX_TEXT_BINDING(name, function) {name, reinterpret_cast<const void*>(&function)},
#include "Modules/TextRendering/TextRenderingBindings.inc"
#undef MORIX_TEXT_BINDING
        {nullptr, nullptr},
    };
    for (const BindingRow& row : kRows)
    {
        if (row.name != nullptr)
            RegisterInternalCall(row.name, row.function);
    }
}

void RegisterTextRenderingModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeTextRenderingModule, &RegisterTextRenderingBindings,
                            &CleanupTextRenderingModule);
}
} // namespace morix
