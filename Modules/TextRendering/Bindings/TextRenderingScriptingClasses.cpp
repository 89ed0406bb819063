/*
 * Keeps one cached record of the managed classes and the method that native text code uses, and
 * sends the font texture notice to scripts through it. The getter fills the record on demand and
 * once joins fill and release to the domain callbacks, so that class pointers do not outlive their
 * domain. InvokeFontTextureRebuilt relies on that getter and gives up quietly when the record, the
 * method or the managed font is missing.
 */
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
const char* const kTextRenderingModuleAssembly = "MorixEngine.TextRenderingModule.dll";

namespace
{
constexpr const char* kNamespace = "MorixEngine";

TextRenderingScriptingClasses* s_Classes = nullptr;
// Stays true after a release, so that later refills do not register the callbacks a second time.
bool s_DomainCallbacksRegistered = false;

void FillTextRenderingScriptingClasses()
{
    // A game that does not load the module's assembly has no managed text: its lookups would
    // only log.
    if (s_Classes != nullptr || GetMonoManagerInstance() == nullptr ||
        FindManagedClassByPath(kTextRenderingModuleAssembly, kNamespace, "Font") == nullptr)
        return;
    // Raw memory with no constructor run: each of the six fields has to be assigned before the
    // record is published below.
    auto* classes = static_cast<TextRenderingScriptingClasses*>(
        MORIX_MALLOC_ALIGNED(kMemScriptManager, sizeof(TextRenderingScriptingClasses), alignof(TextRenderingScriptingClasses)));
    if (classes == nullptr)
        return;
    classes->characterInfo = FindManagedClassByPath(kTextRenderingModuleAssembly, kNamespace, "CharacterInfo");
    classes->invokeTextureRebuilt = FindManagedMethodOrLog(kTextRenderingModuleAssembly, kNamespace, "Font", "InvokeTextureRebuilt_Internal");
    classes->textGenerator = FindManagedClassByPath(kTextRenderingModuleAssembly, kNamespace, "TextGenerator");
    classes->uiCharInfo = FindManagedClassByPath(kTextRenderingModuleAssembly, kNamespace, "UICharInfo");
    classes->uiLineInfo = FindManagedClassByPath(kTextRenderingModuleAssembly, kNamespace, "UILineInfo");
    classes->uiVertex = FindManagedClassByPath(kTextRenderingModuleAssembly, kNamespace, "UIVertex");
    s_Classes = classes;
}
} // namespace

const TextRenderingScriptingClasses* GetTextRenderingScriptingClasses()
{
    if (s_Classes == nullptr)
    {
        if (!s_DomainCallbacksRegistered)
        {
            // Freed before a domain unloads, filled again once the next one exists.
            RegisterDomainCallbacks(&FillTextRenderingScriptingClasses, &ReleaseTextRenderingScriptingClasses);
            s_DomainCallbacksRegistered = true;
        }
        // May leave the record null, for example before the assembly is loaded; the next call then
        // tries again.
        FillTextRenderingScriptingClasses();
    }
    return s_Classes;
}

void ReleaseTextRenderingScriptingClasses()
{
    if (s_Classes == nullptr)
        return;
    MORIX_FREE(kMemScriptManager, s_Classes);
    // Cleared so that the next request looks the classes up again instead of reading freed memory.
    s_Classes = nullptr;
}

void InvokeFontTextureRebuilt(Font& font)
{
    const TextRenderingScriptingClasses* classes = GetTextRenderingScriptingClasses();
    if (classes == nullptr || classes->invokeTextureRebuilt == nullptr)
        return;
    MonoObject* managed = GetOrCreateManagedObject(&font);
    if (managed == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(classes->invokeTextureRebuilt);
    call.Arguments().AddObject(managed);
    call.SetInstanceID(font.GetInstanceID());
    // Receives what the script throws; the caller learns nothing of it, since the function returns
    // void.
    MonoException* exception = nullptr;
    call.InvokeNoResult(&exception);
}
} // namespace morix
