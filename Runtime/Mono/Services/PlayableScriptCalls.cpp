#include "Runtime/Mono/Services/PlayableScriptCalls.h"

#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/PlayableScriptCallbacks.h"
#include "Runtime/Director/PlayableTraversal.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"

namespace morix
{
namespace
{
void* PlayableBehaviourClass() { return GetEngineClass(kEngineClassPlayableBehaviour); }
void* ParentClass(void* klass) { return GetManagedClassParent(static_cast<MonoClass*>(klass)); }
void* ConcreteBaseClass(void* klass, void* stopClass)
{
    return FindNonGenericAncestor(static_cast<MonoClass*>(klass), static_cast<MonoClass*>(stopClass));
}
void* MethodInHierarchy(const char* name, void* klass, void* stopClass)
{
    return FindMethodInClassHierarchy(name, static_cast<MonoClass*>(klass), static_cast<MonoClass*>(stopClass));
}
void* ClassOfObject(void* object) { return GetClassOfManagedObject(static_cast<MonoObject*>(object)); }
void* NewObject(void* klass) { return NewManagedObjectOrNull(static_cast<MonoClass*>(klass)); }

// The arguments each callback takes after the playable: the frame info, and then the player data.
bool TakesInfo(int32_t slot)
{
    switch (slot)
    {
        case kPlayableCallbackPrepareData:
        case kPlayableCallbackPrepareFrame:
        case kPlayableCallbackProcessFrame:
        case kPlayableCallbackOnBehaviourDelay:
        case kPlayableCallbackOnBehaviourPlay:
        case kPlayableCallbackOnBehaviourPause: return true;
        default: return false;
    }
}

// The hottest call into scripts (every script playable, every frame): the runtime's invoke with
// the arguments' addresses, without a prepared call's pack; a thrown exception is logged as the
// call layer logs it, and the caller goes on.
void InvokeCallback(void* method, void* behaviour, int32_t slot, const PlayableHandle& playable, const ManagedFrameData* info,
                    void* playerData)
{
    // The values live on this frame for the call; the method reads them through their addresses.
    PlayableHandle handle = playable;
    ManagedFrameData frame = info != nullptr ? *info : ManagedFrameData{};
    void* arguments[3] = {&handle, nullptr, nullptr};
    if (TakesInfo(slot))
        arguments[1] = &frame;
    if (slot == kPlayableCallbackProcessFrame)
        arguments[2] = playerData;
    MonoObject* thrown = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(static_cast<MonoMethod*>(method), behaviour, arguments, &thrown);
    if (thrown != nullptr)
        LogManagedException(reinterpret_cast<MonoException*>(thrown), 0, nullptr, true);
}

const PlayableScriptServices s_Services = {&PlayableBehaviourClass, &ParentClass,  &ConcreteBaseClass,
                                           &MethodInHierarchy,      &ClassOfObject, &NewObject,
                                           &InvokeCallback};

// The asset's behaviour when the object is a playable asset, else null.
MonoBehaviour* PlayableAssetBehaviour(InstanceID asset)
{
    if (asset == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(asset);
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return nullptr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    MonoClass* klass = behaviour->GetScriptClass();
    MonoClass* assetClass = GetEngineClass(kEngineClassPlayableAsset);
    if (klass == nullptr || assetClass == nullptr || !IsManagedSubclassOf(klass, assetClass))
        return nullptr;
    return behaviour;
}
} // namespace

void InstallPlayableScriptCalls() { SetPlayableScriptServices(&s_Services); }

void RemovePlayableScriptCalls()
{
    if (GetPlayableScriptServices() == &s_Services)
        SetPlayableScriptServices(nullptr);
}

bool IsPlayableAsset(InstanceID asset) { return PlayableAssetBehaviour(asset) != nullptr; }

bool GetPlayableAssetDuration(InstanceID asset, double& duration)
{
    MonoBehaviour* behaviour = PlayableAssetBehaviour(asset);
    if (behaviour == nullptr)
        return false;
    MonoMethod* method = GetEngineMethod(kEngineMethodPlayableAssetInternal_GetPlayableAssetDuration);
    if (method == nullptr)
    {
        MORIX_LOG_ERROR("Could not find GetPlayableAssetDuration method");
        return false;
    }
    double local = std::numeric_limits<double>::infinity();
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddObject(GetOrCreateManagedObject(behaviour));
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&local));
    call.SetInstanceID(asset);
    call.InvokeNoResult();
    duration = local;
    return true;
}

PlayableHandle CreatePlayableFromAsset(InstanceID asset, const PlayableGraphHandle& graph, Object* owner)
{
    if (!PlayableGraph::IsValidHandle(graph) || !IsPlayableAsset(asset))
        return PlayableHandle::Null();
    MonoMethod* method = GetEngineMethod(kEngineMethodPlayableAssetInternal_CreatePlayable);
    if (method == nullptr)
    {
        MORIX_LOG_ERROR("Could not find Create Playable method");
        return PlayableHandle::Null();
    }
    MonoBehaviour* behaviour = PlayableAssetBehaviour(asset);
    // Only an asset whose managed object exists already: creation from here makes none.
    MonoObject* managedAsset = behaviour != nullptr ? static_cast<MonoObject*>(ManagedObjectHandle::GetScriptObject(behaviour->GetScriptObjectHandle()))
                                                    : nullptr;
    if (managedAsset == nullptr)
        return PlayableHandle::Null();
    PlayableGraphHandle graphValue = graph;
    PlayableHandle made = PlayableHandle::Null();
    ManagedMethodCall call;
    call.InitStatic(method);
    call.Arguments().AddObject(managedAsset);
    call.Arguments().AddStruct(&graphValue);
    call.Arguments().AddObject(owner != nullptr ? GetOrCreateManagedObject(owner) : nullptr);
    call.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&made));
    call.SetInstanceID(asset);
    call.InvokeNoResult();
    // What managed code wrote is trusted only as far as the node test: a handle naming no live
    // playable is the null handle.
    return made.IsValid() ? made : PlayableHandle::Null();
}
} // namespace morix
