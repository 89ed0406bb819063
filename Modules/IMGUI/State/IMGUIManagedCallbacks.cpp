/*
 * Looks up the managed GUI methods and classes once per scripting domain, keeps them in a table
 * and offers a typed native function for calling each method. The first request for the table
 * registers the load and release functions as domain callbacks and fills it;
 * ReleaseIMGUIManagedCallbacks drops it so that no pointer into an unloaded domain is used. Each
 * Invoke function fetches its method through Loaded, adds the arguments and runs the call through
 * a helper that settles who deals with an exception. When the method is missing, nothing is called
 * and a function with a result returns 0 or false.
 */
#include "Modules/IMGUI/State/IMGUIManagedCallbacks.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Modules/IMGUI/State/GUIState.h"

namespace morix
{
const char* const kIMGUIModuleAssembly = "MorixEngine.IMGUIModule.dll";

namespace
{
IMGUIManagedCallbacks* s_Callbacks = nullptr;
// Stays true across domain reloads, so the load and release pair is registered a single time.
bool s_DomainCallbacksRegistered = false;
// The scripting manager found without the module's assembly: not asked again (every GUI call
// would look the assembly up) until another manager or domain comes.
const MonoManager* s_ManagerWithoutAssembly = nullptr;

MonoMethod* Method(const char* className, const char* name)
{
    return FindManagedMethodOrLog(kIMGUIModuleAssembly, "MorixEngine", className, name);
}
MonoClass* Class(const char* name) { return FindManagedClassOrLog(kIMGUIModuleAssembly, "MorixEngine", name); }

void LoadIMGUIManagedCallbacks()
{
    const MonoManager* manager = GetMonoManagerInstance();
    // Makes repeated calls cheap and harmless: a filled table is kept, and neither an absent
    // manager nor one already known to lack the assembly leads to a lookup.
    if (s_Callbacks != nullptr || manager == nullptr || manager == s_ManagerWithoutAssembly)
        return;
    // A game without the module's assembly has no managed GUI: its lookups would only log.
    if (FindManagedClassByPath(kIMGUIModuleAssembly, "MorixEngine", "GUIUtility") == nullptr)
    {
        s_ManagerWithoutAssembly = manager;
        return;
    }
    IMGUIManagedCallbacks* table = static_cast<IMGUIManagedCallbacks*>(MORIX_MALLOC(kMemScriptManager, sizeof(IMGUIManagedCallbacks)));
    if (table == nullptr)
        return;
    *table = {};
    // Each entry is looked up by itself, and the Invoke functions test their own method for null,
    // so one missing method disables only its own call.
    table->makeMasterEventCurrent = Method("Event", "Internal_MakeMasterEventCurrent");
    table->callWindowDelegate = Method("GUI", "CallWindowDelegate");
    table->guiSkinClass = Class("GUISkin");
    table->guiStyleClass = Class("GUIStyle");
    table->getGUITargetAttrValue = Method("GUITargetAttribute", "GetGUITargetAttrValue");
    table->endContainerGUIFromException = Method("GUIUtility", "EndContainerGUIFromException");
    table->endGUIFromException = Method("GUIUtility", "EndGUIFromException");
    table->processEvent = Method("GUIUtility", "ProcessEvent");
    table->beginGUI = Method("GUIUtility", "BeginGUI");
    table->endGUI = Method("GUIUtility", "EndGUI");
    table->removeCapture = Method("GUIUtility", "RemoveCapture");
    table->takeCapture = Method("GUIUtility", "TakeCapture");
    table->stylePainterClass = Class("StylePainter");
    // Published last, so a non-null s_Callbacks means that all the lookups have been done.
    s_Callbacks = table;
}

// The method of the loaded table, or null (nothing is called then).
MonoMethod* Loaded(MonoMethod* IMGUIManagedCallbacks::*entry)
{
    // The caller names the entry by member pointer instead of passing a method, because the table
    // may be loaded only by this very call.
    const IMGUIManagedCallbacks* table = GetIMGUIManagedCallbacks();
    return table != nullptr ? table->*entry : nullptr;
}

// The exception argument chooses who deals with a throw. When it is null, the call logs the
// exception itself; otherwise logging is off and the caller receives the exception, or null after
// a clean run, and has to handle it.
MonoObject* Invoke(ManagedMethodCall& call, MonoException** exception)
{
    MonoException* thrown = nullptr;
    call.SetLogExceptions(exception == nullptr);
    MonoObject* result = call.InvokeNoResult(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    // A result is not handed on after a throw.
    return thrown != nullptr ? nullptr : result;
}

void InvokeWithoutArguments(MonoMethod* IMGUIManagedCallbacks::*entry, MonoException** exception)
{
    MonoMethod* method = Loaded(entry);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(method);
    Invoke(call, exception);
}

// Follows the same exception rule as Invoke. False comes back both when the method returns false
// and when it throws, so a caller that must tell them apart has to pass an exception pointer.
bool InvokeBool(ManagedMethodCall& call, MonoException** exception)
{
    MonoException* thrown = nullptr;
    call.SetLogExceptions(exception == nullptr);
    const bool result = call.InvokeForBool(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    return thrown == nullptr && result;
}
} // namespace

const IMGUIManagedCallbacks* GetIMGUIManagedCallbacks()
{
    // Before any manager exists both sides of the comparison are null, so the function returns
    // null without registering or looking up anything, and a later request tries again.
    if (s_Callbacks == nullptr && GetMonoManagerInstance() != s_ManagerWithoutAssembly)
    {
        if (!s_DomainCallbacksRegistered)
        {
            RegisterDomainCallbacks(&LoadIMGUIManagedCallbacks, &ReleaseIMGUIManagedCallbacks);
            s_DomainCallbacksRegistered = true;
        }
        // Loads at once for the domain already running, so the present request can be answered. If
        // the callback has run or runs later for the same domain, the filled table makes the extra
        // call return early.
        LoadIMGUIManagedCallbacks();
    }
    return s_Callbacks;
}

void ReleaseIMGUIManagedCallbacks()
{
    // The managed master events go with the domain.
    ForgetAllOutsideGUIStateEvents();
    // Done before the early return because a remembered missing assembly goes together with an
    // empty table. Clearing it lets the next domain be searched even when the manager is the same
    // object.
    s_ManagerWithoutAssembly = nullptr;
    if (s_Callbacks == nullptr)
        return;
    // The table came from MORIX_MALLOC under this label and holds plain pointers, so it is freed
    // the same way and no destructor is needed.
    MORIX_FREE(kMemScriptManager, s_Callbacks);
    s_Callbacks = nullptr;
}

// GUIState::SetEvent calls this before it copies an event in, leaving the exception argument out.
void InvokeMakeMasterEventCurrent(int32_t displayIndex, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::makeMasterEventCurrent);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddInt(displayIndex);
    Invoke(call, exception);
}

void InvokeCallWindowDelegate(MonoObject* function, int32_t id, int32_t instanceID, MonoObject* skin, int32_t forceRect, float width,
                              float height, MonoObject* style, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::callWindowDelegate);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(method);
    // The eight arguments are added one after another in the order of this function's parameters.
    // Changing that order means changing the managed method's parameters too.
    call.Arguments().AddObject(function);
    call.Arguments().AddInt(id);
    call.Arguments().AddInt(instanceID);
    call.Arguments().AddObject(skin);
    call.Arguments().AddInt(forceRect);
    call.Arguments().AddFloat(width);
    call.Arguments().AddFloat(height);
    call.Arguments().AddObject(style);
    Invoke(call, exception);
}

int32_t InvokeGetGUITargetAttrValue(MonoObject* type, const char* methodName, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::getGUITargetAttrValue);
    if (method == nullptr)
        return 0;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddObject(type);
    call.Arguments().AddString(methodName);
    // The int result has no shared helper, so the exception rule of Invoke is repeated here. The
    // function returns 0 when there is no method or the call throws, besides when the managed
    // method itself answers 0.
    MonoException* thrown = nullptr;
    call.SetLogExceptions(exception == nullptr);
    const int32_t result = call.InvokeForInt(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    return thrown != nullptr ? 0 : result;
}

// Two exceptions are in play: thrown is the one that interrupted the GUI code and goes in as the
// argument, while exception receives one raised by this call itself.
bool InvokeEndContainerGUIFromException(MonoException* thrown, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::endContainerGUIFromException);
    if (method == nullptr)
        return false;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddObject(reinterpret_cast<MonoObject*>(thrown));
    return InvokeBool(call, exception);
}

bool InvokeEndGUIFromException(MonoException* thrown, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::endGUIFromException);
    if (method == nullptr)
        return false;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddObject(reinterpret_cast<MonoObject*>(thrown));
    // False also covers a missing method and a throw during the call, so true means that the
    // managed side ran to its end and answered true.
    return InvokeBool(call, exception);
}

bool InvokeProcessEvent(int32_t instanceID, void* nativeEvent, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::processEvent);
    if (method == nullptr)
        return false;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddInt(instanceID);
    // The event crosses as a bare address, not as a copy, so the record must stay alive until the
    // call returns.
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(nativeEvent));
    return InvokeBool(call, exception);
}

void InvokeBeginGUI(GUISkinMode skinMode, int32_t instanceID, int32_t layoutType, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::beginGUI);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(method);
    // The skin mode travels as its integer value, so the numbering of GUISkinMode is part of the
    // contract with the managed side.
    call.Arguments().AddInt(static_cast<int32_t>(skinMode));
    call.Arguments().AddInt(instanceID);
    call.Arguments().AddInt(layoutType);
    Invoke(call, exception);
}

// Takes a layout type like InvokeBeginGUI, but no skin mode or instance ID.
void InvokeEndGUI(int32_t layoutType, MonoException** exception)
{
    MonoMethod* method = Loaded(&IMGUIManagedCallbacks::endGUI);
    if (method == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddInt(layoutType);
    Invoke(call, exception);
}

// This and InvokeTakeCapture need only name their table entry; InvokeWithoutArguments does the
// loading, the null test and the call.
void InvokeRemoveCapture(MonoException** exception) { InvokeWithoutArguments(&IMGUIManagedCallbacks::removeCapture, exception); }

void InvokeTakeCapture(MonoException** exception) { InvokeWithoutArguments(&IMGUIManagedCallbacks::takeCapture, exception); }
} // namespace morix
