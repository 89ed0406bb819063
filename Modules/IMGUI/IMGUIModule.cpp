/*
 * Connects the GUI module to the rest of the engine through a table of function pointers and three
 * lifecycle callbacks. RegisterIMGUIModule hands the callbacks over without running them; start-up
 * then installs the table, the window hooks and the manager, and clean-up takes them down again.
 * The table's functions are thin adapters that cope with an absent manager or absent managed
 * callbacks.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/IMGUI/Controls/GUIWindows.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

namespace morix
{
namespace
{
// The interface passes the skin as the integer the scripting runtime holds.
int32_t RunOnGUI(int32_t displayIndex, ObjectGUIState& list, int32_t layoutType, int32_t skin, void* onGUIMethod, InstanceID instanceID)
{
    return RunBehaviourOnGUI(displayIndex, list, layoutType, static_cast<GUISkinMode>(skin), onGUIMethod, instanceID);
}

void AddGUIBehaviour(BehaviourListNode& node)
{
    // The interface goes in before the manager is created and comes out after it is destroyed, so
    // a call can arrive with no manager; the node is then not added.
    if (GUIManager* manager = GetGUIManager())
        manager->AddGUIBehaviour(node);
}

MonoClass* GetGUIStyleClass()
{
    const IMGUIManagedCallbacks* callbacks = GetIMGUIManagedCallbacks();
    return callbacks != nullptr ? callbacks->guiStyleClass : nullptr;
}

// The interface has slots for a developer console, filled here with functions that do nothing:
// visibility reads false even after it was set to true.
void ClearDeveloperConsole() {}
bool GetDeveloperConsoleVisible() { return false; }
void SetDeveloperConsoleVisible(bool) {}

// The display mask of the script class's OnGUI: 1 unless the managed attribute says otherwise.
int32_t GetDisplayMask(void* scriptClass)
{
    const IMGUIManagedCallbacks* callbacks = GetIMGUIManagedCallbacks();
    if (callbacks == nullptr || callbacks->getGUITargetAttrValue == nullptr || scriptClass == nullptr)
        return 1;
    MonoType* type = g_ScriptingRuntime.mono_class_get_type(static_cast<MonoClass*>(scriptClass));
    MonoObject* typeObject =
        type != nullptr ? reinterpret_cast<MonoObject*>(g_ScriptingRuntime.mono_type_get_object(g_ScriptingRuntime.mono_domain_get(), type))
                        : nullptr;
    if (typeObject == nullptr)
        return 1;
    MonoException* exception = nullptr;
    const int32_t mask = InvokeGetGUITargetAttrValue(typeObject, "OnGUI", &exception);
    // A managed exception stops here and counts as the default, as does -1: a result of 4 is
    // returned as 4, -1 becomes 1, and 0 stays 0.
    return exception != nullptr || mask == -1 ? 1 : mask;
}

// Filled by position, so the order must match the fields of IMGUIModuleInterface.
const IMGUIModuleInterface kInterface = {&RunOnGUI,
                                         &AddGUIBehaviour,
                                         &GetDisplayMask,
                                         &GetGUIStyleClass,
                                         &ClearDeveloperConsole,
                                         &GetDeveloperConsoleVisible,
                                         &SetDeveloperConsoleVisible};
} // namespace

const IMGUIModuleInterface& GetIMGUIModuleInterface() { return kInterface; }

void InitializeIMGUIModule()
{
    SetIMGUIInterface(&kInterface);
    InstallGUIWindowStateHooks();
    GUIManager::Create();
}

void CleanupIMGUIModule()
{
    GUIManager::Destroy();
    RemoveGUIWindowStateHooks();
    ForgetGUIClipTexture();
    // Clears the pointer only while it is still this module's record, so an interface installed
    // over it survives.
    if (GetIMGUIInterface() == &kInterface)
        SetIMGUIInterface(nullptr);
}

void RegisterIMGUIModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &InitializeIMGUIModule, &RegisterIMGUIBindings, &CleanupIMGUIModule);
}
} // namespace morix
