/*
 * Resolves the fonts and the skin the GUI falls back to, and flips the shared suspend flag from
 * engine callbacks. One file-level record keeps instance IDs, with 0 for none, and the getters
 * turn an ID back into an object on the call, so that no pointer is held between calls.
 */
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
struct GUIDefaults
{
    InstanceID scriptFont = 0;
    InstanceID builtinFont = 0;
    InstanceID skins[kGUIBuiltinSkinCount] = {};
};
GUIDefaults s_Defaults;

Font* ResolveFont(InstanceID instanceID) { return instanceID != 0 ? PPtr<Font>::FromInstanceID(instanceID).Get() : nullptr; }

Object* FindBuiltin(const TypeRecord* type, const char* name)
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    return table != nullptr ? table->GetResource(type, String(name)) : nullptr;
}
} // namespace

void SetGUIDefaultFont(Font* font) { s_Defaults.scriptFont = font != nullptr ? font->GetInstanceID() : 0; }

Font* GetGUIDefaultFont() { return ResolveFont(s_Defaults.scriptFont); }

Font* GetGUIBuiltinDefaultFont()
{
    if (Font* cached = ResolveFont(s_Defaults.builtinFont))
        return cached;
    Object* found = FindBuiltin(Font::GetStaticTypeRecord(), "Arial.ttf");
    s_Defaults.builtinFont = found != nullptr ? found->GetInstanceID() : 0;
    // The table returns a plain Object, so the font is fetched through its ID. That gives a typed
    // pointer and lets one null check cover a missing table, a missing resource and an ID that
    // does not resolve.
    Font* font = ResolveFont(s_Defaults.builtinFont);
    if (font == nullptr)
        MORIX_LOG_INFO("Couldn't load default font or font material!");
    return font;
}

Font* GetGUIStyleCurrentFont(const GUIStyle& style)
{
    // The style's ID is left as it is when it does not resolve, so it is tried again on the next
    // call.
    if (Font* own = ResolveFont(style.m_Font))
        return own;
    if (Font* chosen = ResolveFont(s_Defaults.scriptFont))
        return chosen;
    return GetGUIBuiltinDefaultFont();
}

Object* GetGUIBuiltinSkin(int32_t index)
{
    if (s_Defaults.skins[0] == 0 || PPtr<Object>::FromInstanceID(s_Defaults.skins[0]).Get() == nullptr)
    {
        Object* skin = FindBuiltin(MonoBehaviour::GetStaticTypeRecord(), "GameSkin/GameSkin.guiskin");
        s_Defaults.skins[0] = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    // The range test must stay ahead of the array read. Index 3 stops at the range test; index 1
    // passes it, finds 0 and returns null.
    if (index < 0 || index >= kGUIBuiltinSkinCount || s_Defaults.skins[index] == 0)
        return nullptr;
    return PPtr<Object>::FromInstanceID(s_Defaults.skins[index]).Get();
}

void SuspendGUI() { GetSharedGUIState().suspended = 1; }

void ResumeGUI() { GetSharedGUIState().suspended = 0; }

void RegisterGUISuspendCallbacks()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.crashHandlerEvent.Register(&SuspendGUI);
    callbacks.guiSkinEvent.Register(&ResumeGUI);
}

void UnregisterGUISuspendCallbacks()
{
    EngineCallbacks& callbacks = GetEngineCallbacks();
    callbacks.crashHandlerEvent.Unregister(&SuspendGUI);
    callbacks.guiSkinEvent.Unregister(&ResumeGUI);
    // Comes after both removals: SuspendGUI and ResumeGUI reach the state through
    // GetSharedGUIState, so a callback still registered could bring it back after it was freed.
    DestroySharedGUIState();
}
} // namespace morix
