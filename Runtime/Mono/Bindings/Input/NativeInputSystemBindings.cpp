/*
 * Links the native input buffer with the managed NativeInputSystem class in both directions.
 * Scripts reach the buffer through a table of internal calls, and the buffer reaches scripts
 * through a table of function pointers that is installed and removed separately. The second path
 * relies on one shared cache of managed method handles, which FindMethod builds on demand and the
 * Notify functions only read. The cache is valid for one scripting domain, so domain callbacks
 * drop it on unload and rebuild it on creation.
 */
#include "Runtime/Mono/Bindings/Input/NativeInputSystemBindings.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/UserInput/NativeInputBuffer.h"

namespace morix
{
const char* const kInputModuleAssemblyName = "MorixEngine.InputModule.dll";

namespace
{
constexpr const char kInputNamespace[] = "MorixEngineInternal.Input";
constexpr const char kNativeInputSystemClass[] = "NativeInputSystem";

// A null field means the lookup found no such method. That differs from a null s_Cache, which
// means no lookup has been made for the current domain.
struct NativeInputMethodCache
{
    MonoMethod* notifyDeviceDiscovered = nullptr;
    MonoMethod* notifyEvents = nullptr;
    MonoMethod* notifyUpdate = nullptr;
};
// Owned here: created in MakeCache and deleted in FreeCache, both with the same memory label.
NativeInputMethodCache* s_Cache = nullptr;
// Set once and not cleared when the cache is freed, so later rebuilds do not register the
// callbacks again.
bool s_DomainCallbacksRegistered = false;

void FreeCache()
{
    MORIX_DELETE(s_Cache, kMemScriptManager);
    // The null tells the Notify functions to do nothing and makes the next Cache() call look the
    // methods up again.
    s_Cache = nullptr;
}

void MakeCache()
{
    // Frees first, so a rebuild while a cache still exists neither leaks it nor keeps handles of
    // the old domain.
    FreeCache();
    s_Cache = MORIX_NEW(NativeInputMethodCache, kMemScriptManager);
    s_Cache->notifyDeviceDiscovered =
        FindManagedMethodOrLog(kInputModuleAssemblyName, kInputNamespace, kNativeInputSystemClass, "NotifyDeviceDiscovered");
    s_Cache->notifyEvents = FindManagedMethodOrLog(kInputModuleAssemblyName, kInputNamespace, kNativeInputSystemClass, "NotifyEvents");
    s_Cache->notifyUpdate = FindManagedMethodOrLog(kInputModuleAssemblyName, kInputNamespace, kNativeInputSystemClass, "NotifyUpdate");
}

// A new domain gets a fresh cache; an unloading one takes its handles with it.
void OnDomainCreated()
{
    // Without a scripting manager the lookup is put off: s_Cache stays as it is, and Cache() tries
    // again when next asked.
    if (GetMonoManagerInstance() != nullptr)
        MakeCache();
}
void OnDomainUnloading() { FreeCache(); }

// Null while no managed code can be called (no scripting manager with its assemblies).
const NativeInputMethodCache* Cache()
{
    if (s_Cache != nullptr)
        return s_Cache;
    if (GetMonoManagerInstance() == nullptr)
        return nullptr;
    MakeCache();
    // The callbacks are registered with the first cache built here, since before that there are no
    // handles that a domain change could make stale.
    if (!s_DomainCallbacksRegistered)
    {
        RegisterDomainCallbacks(&OnDomainCreated, &OnDomainUnloading);
        s_DomainCallbacksRegistered = true;
    }
    return s_Cache;
}

// Besides answering, this builds the cache when needed. The Notify functions do not, so until this
// has run, or a domain creation has filled the cache, their notifications are dropped.
NativeInputMethodState FindMethod(NativeInputMethod method)
{
    const NativeInputMethodCache* cache = Cache();
    if (cache == nullptr)
        return NativeInputMethodState::kUnavailable;
    // Stays null for a value that matches no case, which is then reported as kMissing.
    MonoMethod* found = nullptr;
    switch (method)
    {
        case NativeInputMethod::kNotifyDeviceDiscovered: found = cache->notifyDeviceDiscovered; break;
        case NativeInputMethod::kNotifyEvents: found = cache->notifyEvents; break;
        case NativeInputMethod::kNotifyUpdate: found = cache->notifyUpdate; break;
    }
    // kMissing means the lookup was made and failed, whereas kUnavailable above means it could not
    // be made yet and a later call may succeed.
    return found != nullptr ? NativeInputMethodState::kPresent : NativeInputMethodState::kMissing;
}

// The managed NativeInputDeviceInfo: the id, then the descriptor's reference.
struct ManagedDeviceInfo
{
    // The field order and types must match the managed struct, because the call receives this
    // memory as the struct itself.
    int32_t deviceId;
    MonoString* descriptor;
};

void NotifyDeviceDiscovered(int32_t deviceId, const char* descriptor, uint32_t length)
{
    if (s_Cache == nullptr || s_Cache->notifyDeviceDiscovered == nullptr)
        return;
    // The length is passed along, so the descriptor's end does not depend on a terminator. info is
    // a local that stays alive until the invocation below has returned.
    ManagedDeviceInfo info{deviceId, NewManagedStringWithLength(descriptor, length)};
    ManagedMethodCall call;
    call.InitStatic(s_Cache->notifyDeviceDiscovered);
    call.Arguments().AddStruct(&info);
    call.InvokeNoResult();
}

void NotifyEvents(int32_t eventCount, const void* events)
{
    // Both tests are needed: the cache may be absent between domains, and a present cache may lack
    // this one method.
    if (s_Cache == nullptr || s_Cache->notifyEvents == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(s_Cache->notifyEvents);
    call.Arguments().AddInt(eventCount);
    // The managed side gets the bare address and the count, with no copy made here, so the events
    // must stay in place until the invocation returns.
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(events));
    call.InvokeNoResult();
}

void NotifyUpdate(int32_t updateKind)
{
    if (s_Cache == nullptr || s_Cache->notifyUpdate == nullptr)
        return;
    ManagedMethodCall call;
    call.InitStatic(s_Cache->notifyUpdate);
    call.Arguments().AddInt(updateKind);
    call.InvokeNoResult();
}

// Filled by position, so the order must follow the fields of NativeInputManagedCalls. The object's
// address also serves as its identity in RemoveNativeInputManagedCalls.
const NativeInputManagedCalls s_ManagedCalls = {&FindMethod, &NotifyDeviceDiscovered, &NotifyEvents, &NotifyUpdate};

// ---- The internal calls.

double GetZeroEventTime()
{
    const TimeManager* time = TimeManagerInstance();
    // Scripts get the real-time start of the time manager, or 0.0 when there is none.
    return time != nullptr ? time->GetRealTimeStart() : 0.0;
}

void SetHasDeviceDiscoveredCallback(bool has) { SetNativeInputHasDeviceDiscoveredCallback(has); }

void SendInput(const void* event)
{
    // A null event is ignored without an error to the script.
    if (event != nullptr)
        QueueNativeInputEventChecked(event);
}

int64_t SendOutput(int32_t deviceId, int32_t type, int32_t size, const void* data)
{
    // The last two arguments swap places: scripts pass size before data, the native function takes
    // data before size.
    return NativeInputSendOutput(deviceId, type, data, size);
}

MonoString* GetControlConfiguration(int32_t deviceId, int32_t control)
{
    String text(kMemString);
    // A failed query gives the script null, so it can be told apart from a configuration that
    // exists but is empty.
    if (!NativeInputGetControlConfiguration(deviceId, control, text))
        return nullptr;
    return NewManagedStringWithLength(text.c_str(), static_cast<uint32_t>(text.length()));
}

void SetPollingFrequencyInternal(float frequency) { SetNativeInputPollingFrequency(frequency); }
void SendEvents() { SendNativeInputEvents(); }
void Update(int32_t updateKind) { NotifyNativeInputUpdate(updateKind); }
// The converted temporary lives until the native call has returned, and the device id from that
// call goes straight back to the script.
int32_t ReportNewInputDevice(MonoString* descriptor) { return ReportNativeInputDevice(ConvertManagedStringArgument(descriptor), nullptr); }
void ReportInputDeviceDisconnect(int32_t deviceId) { ReportNativeInputDeviceDisconnect(deviceId, -1.0); }
void ReportInputDeviceReconnect(int32_t deviceId) { ReportNativeInputDeviceReconnect(deviceId, -1.0); }

// clang-format off
const char* const kNativeInputSystemNames[] = {
    "MorixEngineInternal.Input.NativeInputSystem::get_zeroEventTime",
    "MorixEngineInternal.Input.NativeInputSystem::set_hasDeviceDiscoveredCallback",
    "MorixEngineInternal.Input.NativeInputSystem::SendInput",
    "MorixEngineInternal.Input.NativeInputSystem::SendOutput",
    "MorixEngineInternal.Input.NativeInputSystem::GetControlConfiguration",
    "MorixEngineInternal.Input.NativeInputSystem::SetPollingFrequencyInternal",
    "MorixEngineInternal.Input.NativeInputSystem::SendEvents",
    "MorixEngineInternal.Input.NativeInputSystem::Update",
    "MorixEngineInternal.Input.NativeInputSystem::ReportNewInputDevice",
    "MorixEngineInternal.Input.NativeInputSystem::ReportInputDeviceDisconnect",
    "MorixEngineInternal.Input.NativeInputSystem::ReportInputDeviceReconnect",
    nullptr,
};
// Pairs with the names by index, so both lists must be edited in the same place. The assertion
// below compares just the counts and would not notice two swapped entries.
const void* const kNativeInputSystemFunctions[] = {
    reinterpret_cast<const void*>(&GetZeroEventTime),
    reinterpret_cast<const void*>(&SetHasDeviceDiscoveredCallback),
    reinterpret_cast<const void*>(&SendInput),
    reinterpret_cast<const void*>(&SendOutput),
    reinterpret_cast<const void*>(&GetControlConfiguration),
    reinterpret_cast<const void*>(&SetPollingFrequencyInternal),
    reinterpret_cast<const void*>(&SendEvents),
    reinterpret_cast<const void*>(&Update),
    reinterpret_cast<const void*>(&ReportNewInputDevice),
    reinterpret_cast<const void*>(&ReportInputDeviceDisconnect),
    reinterpret_cast<const void*>(&ReportInputDeviceReconnect),
};
// clang-format on
static_assert(sizeof(kNativeInputSystemNames) / sizeof(kNativeInputSystemNames[0]) ==
                  sizeof(kNativeInputSystemFunctions) / sizeof(kNativeInputSystemFunctions[0]) + 1,
              "one function per name");
} // namespace

void RegisterNativeInputSystemBindings() { RegisterInternalCallTable(kNativeInputSystemNames, kNativeInputSystemFunctions); }

// Hands over a pointer to the static table, which remains valid for as long as the program runs.
void InstallNativeInputManagedCalls() { SetNativeInputManagedCalls(&s_ManagedCalls); }

void RemoveNativeInputManagedCalls()
{
    // Clears the pointer only if it still refers to this table, so calls installed by someone else
    // stay in force. The cache is freed in either case.
    if (GetNativeInputManagedCalls() == &s_ManagedCalls)
        SetNativeInputManagedCalls(nullptr);
    FreeCache();
}
} // namespace morix
