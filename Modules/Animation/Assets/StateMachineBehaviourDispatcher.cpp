#include "Modules/Animation/Assets/StateMachineBehaviourDispatcher.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"

namespace morix
{
namespace
{
// The base arguments of a state message are three (animator, state info, layer), of a state
// machine message two (animator, path id); one more parameter takes the playable's handle.
int32_t ParameterCountWithHandle(bool isStateMessage) { return isStateMessage ? 4 : 3; }

// The behaviour of an instance ID when it can hear a message: resolved (loading it when
// needed), a script object with a managed instance, and enabled.
MonoBehaviour* ResolveListeningBehaviour(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return nullptr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->GetInstance() == nullptr || !behaviour->GetEnabled())
        return nullptr;
    return behaviour;
}
} // namespace

int32_t GetStateMachineMessagePosition(uint32_t messageID)
{
    for (const StateMachineMessageEntry& entry : kStateMachineMessages)
        if (entry.message == messageID)
            return entry.scriptCachePosition;
    return -1;
}

StateMachineBehaviourDispatcher::StateMachineBehaviourDispatcher(Object* owner, Playable* controllerPlayable,
                                                                 StateMachineBehaviourSource& source)
    : m_Owner(owner), m_ControllerPlayable(controllerPlayable), m_Source(source)
{
}

bool StateMachineBehaviourDispatcher::SendStateMessage(const AnimatorStateInfo& stateInfo, int32_t layerIndex, uint32_t messageID)
{
    ManagedCallArgs arguments;
    arguments.AddObject(GetOrCreateManagedObject(m_Owner));
    // The runtime reads the record through the pointer for the call; the caller keeps it.
    arguments.AddStruct(const_cast<AnimatorStateInfo*>(&stateInfo));
    arguments.AddInt(layerIndex);
    const StateKey key{static_cast<uint32_t>(stateInfo.fullPathHash), layerIndex};
    return Dispatch(key, arguments, messageID, true);
}

bool StateMachineBehaviourDispatcher::SendStateMachineMessage(uint32_t pathID, int32_t layerIndex, uint32_t messageID)
{
    ManagedCallArgs arguments;
    arguments.AddObject(GetOrCreateManagedObject(m_Owner));
    arguments.AddInt(static_cast<int32_t>(pathID));
    const StateKey key{pathID, layerIndex};
    return Dispatch(key, arguments, messageID, false);
}

bool StateMachineBehaviourDispatcher::Dispatch(const StateKey& key, const ManagedCallArgs& baseArguments, uint32_t messageID,
                                               bool isStateMessage)
{
    const InstanceID ownerID = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    const int32_t position = GetStateMachineMessagePosition(messageID);
    const int32_t parametersWithHandle = ParameterCountWithHandle(isStateMessage);
    bool anyCompleted = false;
    // The behaviours of a state are mostly of one class: its method's parameter count is asked of
    // the runtime once.
    MonoMethod* countedMethod = nullptr;
    int32_t countedParameters = 0;
    // The behaviours and the ranges are asked for again after each managed call (a script may
    // give the animator another controller, freeing these); the walk keeps its place by the
    // offset into the state's range.
    const StateMachineBehaviourList* behaviours = m_Source.GetBehaviours(key, baseArguments, messageID, isStateMessage);
    const StateMachineBehaviourVectorDescription* description = m_Source.GetBehaviourDescription();
    for (uint32_t offset = 0;; ++offset)
    {
        if (description == nullptr)
            break;
        const StateRange range = FindStateMachineBehaviourRange(*description, key);
        if (offset >= range.m_Count)
            break;
        if (!m_Source.IsValid())
            break;
        const uint64_t slot = uint64_t(range.m_StartIndex) + offset;
        if (slot >= description->m_StateMachineBehaviourIndices.size() || behaviours == nullptr)
            continue;
        const uint32_t index = description->m_StateMachineBehaviourIndices[size_t(slot)];
        if (index >= behaviours->size())
            continue;
        const InstanceID behaviourID = (*behaviours)[index].m_InstanceID;
        MonoBehaviour* behaviour = ResolveListeningBehaviour(behaviourID);
        if (behaviour == nullptr)
            continue;
        if (position < 0)
        {
            MORIX_LOG_WARNING_OBJECT(ownerID, "Unknow Message ID: %x", messageID);
            continue;
        }
        MonoMethod* method = behaviour->GetMethod(position);
        if (method == nullptr)
            continue;

        ManagedMethodCall call;
        call.InitInstance(behaviour->GetInstance(), method);
        call.Arguments() = baseArguments;
        if (method != countedMethod)
        {
            countedMethod = method;
            countedParameters = GetManagedMethodParamCount(method);
        }
        PlayableHandle handle;
        if (countedParameters == parametersWithHandle)
        {
            handle = m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetHandle() : PlayableHandle::Null();
            call.Arguments().AddStruct(&handle);
        }
        call.SetInstanceID(behaviourID);
        MonoException* exception = nullptr;
        call.InvokeForObject(&exception);
        if (exception == nullptr)
            anyCompleted = true;

        behaviours = m_Source.GetBehaviours(key, baseArguments, messageID, isStateMessage);
        description = m_Source.GetBehaviourDescription();
    }
    return anyCompleted;
}
} // namespace morix
