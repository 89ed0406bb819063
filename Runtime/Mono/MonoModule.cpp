#include "Runtime/Mono/MonoModule.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Platform/NativeStackTrace.h"
#include "Runtime/Foundation/Strings/ManagedStringAccess.h"
#include "Runtime/Foundation/Threads/AtomicSafetyHandle.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Scenes/SceneScriptNotifications.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/RectTransformServices.h"
#include "Runtime/Mono/ManagedArrays.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedClassMapping.h"
#include "Runtime/Mono/ManagedClassTable.h"
#include "Runtime/Mono/ManagedClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedObjects.h"
#include "Runtime/Mono/ManagedRuntime.h"
#include "Runtime/Mono/ManagedStackTrace.h"
#include "Runtime/Mono/ManagedStrings.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/ScriptingThreads.h"

namespace morix
{
namespace
{
void ClearNativeObjectPointer(void* scriptObject) { SetManagedObjectNativePointer(static_cast<MonoObject*>(scriptObject), nullptr); }
void* GetObjectFromHandle(int32_t handle) { return GetManagedObjectFromHandle(handle); }
void RaiseFailedSafetyCheck(const char* message) { ThrowInvalidOperationException("%s", message); }
void* NewManagedStringFromUTF8(const char* text) { return NewManagedString(text); }
const char* DescribeManagedCode(void* address) { return g_ScriptingRuntime.mono_pmip(address); }
void FreeManagedCodeDescription(const char* description) { g_ScriptingRuntime.mono_morix_g_free(const_cast<char*>(description)); }
bool ResolveFrameForNativeTrace(void* address, ManagedFrameInfo& info)
{
    ManagedStackFrame frame;
    if (!ResolveManagedStackFrame(address, frame))
        return false;
    info.sourceLine = frame.line > 0 ? static_cast<uint64_t>(frame.line) : 0;
    info.sourceFile = frame.sourceFile;
    info.methodName = frame.methodName;
    info.fullMethodName = frame.fullMethodName;
    info.imageName = frame.imageName;
    return true;
}

void CollectRequiredComponents(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& output)
{
    const ManagedAttributeManager* attributes = GetManagedAttributeManager();
    MonoArray* types = attributes != nullptr ? attributes->GetRequiredComponents(AsManagedClass(scriptClass)) : nullptr;
    const int32_t count = ManagedArrayLength(types);
    for (int32_t i = 0; i < count; ++i)
        output.push_back(AsScriptingClass(GetClassFromSystemType(static_cast<MonoReflectionType*>(ManagedArrayObjectElement(types, i)))));
}

ScriptingClassPtr FindDisallowingClass(ScriptingClassPtr scriptClass)
{
    const ManagedAttributeManager* attributes = GetManagedAttributeManager();
    return attributes != nullptr ? AsScriptingClass(attributes->GetParentTypeDisallowingMultipleInclusion(AsManagedClass(scriptClass)))
                                 : nullptr;
}

// The class entries of the component queries; the script entries come with the script assets.
ScriptComponentQueryHooks MakeComponentQueryHooks()
{
    ScriptComponentQueryHooks hooks;
    hooks.getClassForTypeIndex = [](uint32_t typeIndex) { return AsScriptingClass(GetManagedClassForTypeIndex(typeIndex)); };
    hooks.getClassName = [](ScriptingClassPtr klass) { return GetManagedClassName(AsManagedClass(klass)); };
    hooks.getClassNamespace = [](ScriptingClassPtr klass) { return GetManagedClassNamespace(AsManagedClass(klass)); };
    hooks.isSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base) {
        return IsManagedSubclassOf(AsManagedClass(klass), AsManagedClass(base));
    };
    hooks.getRequiredComponents = &CollectRequiredComponents;
    hooks.getParentTypeDisallowingMultiple = &FindDisallowingClass;
    return hooks;
}

// Calls into the engine's managed side wait for a scripting manager with the engine's
// assemblies: before it there is nothing to call, and no class table to build.
bool EngineAssembliesLoaded()
{
    const MonoManager* manager = GetMonoManagerInstance();
    return manager != nullptr && manager->HasEngineAssemblies();
}

// A scene travels to the managed side as its handle, the one field of the managed Scene.
SceneScriptNotifications MakeSceneNotifications()
{
    SceneScriptNotifications notifications;
    notifications.sceneLoaded = [](int32_t sceneHandle, int32_t loadMode) {
        if (EngineAssembliesLoaded())
            InvokeSceneManagerInternal_SceneLoaded::Invoke(&sceneHandle, loadMode);
    };
    notifications.sceneUnloaded = [](int32_t sceneHandle) {
        if (EngineAssembliesLoaded())
            InvokeSceneManagerInternal_SceneUnloaded::Invoke(&sceneHandle);
    };
    notifications.activeSceneChanged = [](int32_t previousSceneHandle, int32_t newSceneHandle) {
        if (EngineAssembliesLoaded())
            InvokeSceneManagerInternal_ActiveSceneChanged::Invoke(&previousSceneHandle, &newSceneHandle);
    };
    return notifications;
}

void SendReapplyDrivenProperties(RectTransform& rectTransform)
{
    if (EngineAssembliesLoaded())
        InvokeRectTransformSendReapplyDrivenProperties::Invoke(GetOrCreateManagedObject(&rectTransform));
}

// The liveness walk of the unused-asset collection: every engine object's script object
// (the filter is the engine's managed Object class) that scripts can reach. The runtime stops
// and restarts the managed world itself; nothing is needed around it.
struct LivenessWalk
{
    ScriptingRuntimeHooks::LivenessReport report;
    void* userData;
    MonoLivenessState* state;
};

void ReportLiveScriptObjects(MonoObject** objects, int32_t count, void* userData)
{
    const LivenessWalk* walk = static_cast<const LivenessWalk*>(userData);
    walk->report(reinterpret_cast<void* const*>(objects), count, walk->userData);
}

void* BeginLivenessWalk(int32_t expectedObjectCount, ScriptingRuntimeHooks::LivenessReport report, void* userData)
{
    MonoClass* filter = EngineAssembliesLoaded() ? GetEngineClass(kEngineClassObject) : nullptr;
    if (filter == nullptr || report == nullptr)
        return nullptr;
    LivenessWalk* walk = MORIX_NEW(LivenessWalk, kMemDefault);
    walk->report = report;
    walk->userData = userData;
    walk->state = BeginManagedLivenessCalculation(
        filter, expectedObjectCount, &ReportLiveScriptObjects, walk, [] {}, [] {});
    if (walk->state == nullptr)
    {
        MORIX_DELETE(walk, kMemDefault);
        return nullptr;
    }
    return walk;
}

void LivenessWalkFromRoot(void* scriptObject, void* state)
{
    if (state != nullptr)
        ManagedLivenessFromRoot(ManagedObjectFromPointer(scriptObject), static_cast<LivenessWalk*>(state)->state);
}

void LivenessWalkFromStatics(void* state)
{
    if (state != nullptr)
        ManagedLivenessFromStatics(static_cast<LivenessWalk*>(state)->state);
}

void EndLivenessWalk(void* state)
{
    LivenessWalk* walk = static_cast<LivenessWalk*>(state);
    if (walk == nullptr)
        return;
    EndManagedLivenessCalculation(walk->state);
    MORIX_DELETE(walk, kMemDefault);
}

ScriptingRuntimeHooks MakeObjectHooks()
{
    ScriptingRuntimeHooks hooks;
    hooks.createHandle = &NewManagedObjectHandle;
    hooks.freeHandle = &FreeManagedObjectHandle;
    hooks.getObjectFromHandle = &GetObjectFromHandle;
    hooks.clearNativeObjectPointer = &ClearNativeObjectPointer;
    hooks.raiseException = &RaiseExceptionByClassName;
    hooks.invokeCompletionEvent = [](void* scriptObject) {
        if (EngineAssembliesLoaded())
            InvokeAsyncOperationInvokeCompletionEvent::Invoke(ManagedObjectFromPointer(scriptObject));
    };
    hooks.getCurrentDomain = []() -> void* { return IsScriptingRuntimeInitialized() ? GetCurrentManagedDomain() : nullptr; };
    hooks.attachThread = [](void* domain) { AttachThreadToScripting(static_cast<MonoDomain*>(domain)); };
    hooks.detachThread = &DetachThreadFromScripting;
    hooks.collectGarbage = [] {
        if (IsScriptingRuntimeInitialized())
            CollectManagedGarbage(GetManagedGCMaxGeneration());
    };
    hooks.beginLivenessWalk = &BeginLivenessWalk;
    hooks.livenessWalkFromRoot = &LivenessWalkFromRoot;
    hooks.livenessWalkFromStatics = &LivenessWalkFromStatics;
    hooks.endLivenessWalk = &EndLivenessWalk;
    hooks.getInstanceIDOfScriptObject = [](void* scriptObject) {
        return GetInstanceIDOfManagedObject(ManagedObjectFromPointer(scriptObject));
    };
    return hooks;
}

const ScriptingRuntimeHooks s_ObjectHooks = MakeObjectHooks();
const ManagedStringHooks s_StringHooks = {&NewManagedStringFromUTF8};
const NativeStackTraceHooks s_StackTraceHooks = {&DescribeManagedCode, &FreeManagedCodeDescription, &ResolveFrameForNativeTrace};
const ScriptComponentQueryHooks s_ComponentQueryHooks = MakeComponentQueryHooks();
const SceneScriptNotifications s_SceneNotifications = MakeSceneNotifications();
const RectTransformScriptingServices s_RectTransformServices = {&SendReapplyDrivenProperties};
} // namespace

void InstallScriptingRuntimeServices()
{
    SetScriptingRuntimeHooks(&s_ObjectHooks);
    SetSafetyHandleExceptionHandler(&RaiseFailedSafetyCheck);
    SetManagedStringHooks(&s_StringHooks);
    SetNativeStackTraceHooks(&s_StackTraceHooks);
    SetScriptComponentQueryHooks(&s_ComponentQueryHooks);
    SetSceneScriptNotifications(&s_SceneNotifications);
    SetRectTransformScriptingServices(&s_RectTransformServices);
}

void RemoveScriptingRuntimeServices()
{
    if (GetScriptingRuntimeHooks() == &s_ObjectHooks)
        SetScriptingRuntimeHooks(nullptr);
    SetSafetyHandleExceptionHandler(nullptr);
    if (GetManagedStringHooks() == &s_StringHooks)
        SetManagedStringHooks(nullptr);
    if (GetNativeStackTraceHooks() == &s_StackTraceHooks)
        SetNativeStackTraceHooks(nullptr);
    if (GetScriptComponentQueryHooks() == &s_ComponentQueryHooks)
        SetScriptComponentQueryHooks(nullptr);
    if (GetSceneScriptNotifications() == &s_SceneNotifications)
        SetSceneScriptNotifications(nullptr);
    if (GetRectTransformScriptingServices() == &s_RectTransformServices)
        SetRectTransformScriptingServices(nullptr);
}
} // namespace morix
