// The controller playable's behaviour instances with their lookups, the clips it plays and the
// map from its parameters to the curves that drive them (AnimatorControllerPlayable's methods
// beyond its records and tree).
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Modules/Animation/BindingTables/GenericBindingTable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"
#include "Modules/Animation/Records/AnimationModuleClassTable.h"
#include "Modules/Animation/Records/BoundClassIDs.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
// Resolves the ID afresh on each call, so an instance destroyed since it was recorded answers null
// instead of a stale pointer. The type test must come before the cast, because an ID may name an
// object of another class.
MonoBehaviour* LiveBehaviour(InstanceID id)
{
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) ? static_cast<MonoBehaviour*>(object) : nullptr;
}

// Null without a class table. InstantiateStateMachineBehaviours then finds no behaviour to be
// shared and clones each one that has a script class.
MonoClass* SharedBetweenAnimatorsAttributeClass()
{
    const AnimationModuleClassTable* table = GetAnimationModuleClassTable();
    return table != nullptr ? table->Get(kAnimationClassSharedBetweenAnimatorsAttribute) : nullptr;
}
} // namespace

// Fills two parallel arrays, the references and their clone flags, in the order of the
// controller's list. An early true means there was nothing to do, because there is no controller
// or the instances already exist. After the loop the result tells whether the list holds anything,
// so a controller without behaviours answers false.
bool AnimatorControllerPlayable::InstantiateStateMachineBehaviours()
{
    if (!IsInitialized() || !m_BehaviourInstances.empty() || m_Controller == nullptr)
        return true;
    // A clone's Awake may destroy the controller: it is found again by ID after each clone.
    const InstanceID controllerID = m_Controller->GetInstanceID();
    // The count is fixed here while the list is read again in each pass: entries added by a script
    // during the loop get no instance, and a list that became shorter ends the loop early.
    const size_t count = m_Controller->GetStateMachineBehaviours().size();
    m_BehaviourInstances.reserve(count);
    m_BehaviourIsClone.reserve(count);
    MonoClass* shared = SharedBetweenAnimatorsAttributeClass();
    for (size_t i = 0; i < count; ++i)
    {
        // Taken again each entry: a reset during Awake replaces the list.
        const StateMachineBehaviourList& list = m_Controller->GetStateMachineBehaviours();
        if (i >= list.size())
            break;
        const InstanceID id = list[i].m_InstanceID;
        MonoBehaviour* behaviour = LiveBehaviour(id);
        MonoClass* klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        String className(kMemString);
        bool cloned = false;
        // An entry whose object is gone or has no script class keeps the controller's own
        // reference. Leaving it out would move the later entries up, and their indices would no
        // longer match the controller's list.
        if (klass == nullptr)
            m_BehaviourInstances.push_back(list[i]);
        else
        {
            // Copied before the clone is made, because the error below needs the name after Awake
            // may have destroyed the original behaviour.
            className = behaviour->GetScriptFullClassName();
            // A class with the shared attribute is used as it is, so the controller's own object
            // serves here. Its flag stays 0, which keeps DestroyStateMachineBehaviours from
            // destroying an object this playable did not make.
            if (shared != nullptr && ClassHasAttribute(klass, shared))
                m_BehaviourInstances.push_back(list[i]);
            else
            {
                Object* clone = CloneObject(*behaviour);
                MonoBehaviourReference reference;
                // A failed clone is recorded as ID 0. It keeps its place in the list, and
                // LiveBehaviour answers null for it in the lookups and on destruction.
                reference.m_InstanceID =
                    clone != nullptr && clone->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) ? clone->GetInstanceID() : 0;
                if (clone != nullptr)
                    clone->SetHideFlags(kHideFlagsHiddenAndNotSaved);
                m_BehaviourInstances.push_back(reference);
                cloned = true;
            }
        }
        // Pushed in step with the reference and ahead of the checks below:
        // DestroyStateMachineBehaviours stops at the shorter array, so a clone without its flag
        // would stay alive.
        m_BehaviourIsClone.push_back(cloned ? 1 : 0);
        if (!cloned)
            continue;
        // The clone's Awake ran. A playable it destroyed is only queued: its destruction frees
        // what was made so far, nothing more is made for it.
        if (IsDestroyed())
            return !m_BehaviourInstances.empty();
        // A controller that was reset, destroyed or taken from this playable (its records
        // released) leaves nothing to instantiate for.
        if (DereferenceInstanceID(controllerID) == nullptr)
            m_Controller = nullptr;
        // The null test comes first, so a controller destroyed during Awake is not read.
        if (m_Controller == nullptr || !IsInitialized() || m_Controller->GetStateMachineBehaviours().empty())
        {
            DestroyStateMachineBehaviours();
            ReleaseRecords();
            MORIX_LOG_ERROR("An animator Reset was caused during %s::Awake. This will lead to undefined behaviour", className.c_str());
            return false;
        }
    }
    return !m_BehaviourInstances.empty();
}

// Destroys just the entries flagged as clones; the others are the controller's own objects. Since
// the swap leaves the members empty, a nested or repeated call finds nothing to do.
void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    // Taken first: destroying a clone may run script code that reaches this playable.
    StateMachineBehaviourList instances(kMemDynamicArray);
    dynamic_array<uint8_t> clones(kMemDynamicArray);
    instances.swap(m_BehaviourInstances);
    clones.swap(m_BehaviourIsClone);
    // An ID is resolved only when its turn comes, so a clone already destroyed by the script of an
    // earlier one is skipped.
    for (size_t i = 0; i < instances.size() && i < clones.size(); ++i)
        if (clones[i] != 0)
            if (MonoBehaviour* clone = LiveBehaviour(instances[i].m_InstanceID))
                DestroyObjectImmediate(clone);
}

// Answers the first instance, in the controller's order, that passes the subclass test. Entries
// that no longer resolve or have no script class are passed over.
MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(MonoClass* type) const
{
    if (type == nullptr)
        return nullptr;
    for (const MonoBehaviourReference& reference : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = LiveBehaviour(reference.m_InstanceID);
        MonoClass* klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        if (klass != nullptr && IsManagedSubclassOf(klass, type))
            return behaviour;
    }
    return nullptr;
}

// Gives IDs in the order of the instances, not pointers, so a caller has to resolve them again
// before use. A null type gives an empty array.
dynamic_array<InstanceID> AnimatorControllerPlayable::GetBehaviours(MonoClass* type) const
{
    dynamic_array<InstanceID> found(kMemDynamicArray);
    if (type == nullptr)
        return found;
    for (const MonoBehaviourReference& reference : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = LiveBehaviour(reference.m_InstanceID);
        MonoClass* klass = behaviour != nullptr ? behaviour->GetScriptClass() : nullptr;
        if (klass != nullptr && IsManagedSubclassOf(klass, type))
            found.push_back(reference.m_InstanceID);
    }
    return found;
}

// The arguments go unused: the whole list is answered whatever the state. The pointer is to the
// member itself, so DestroyStateMachineBehaviours empties the list under a caller that still holds
// it.
const StateMachineBehaviourList* AnimatorControllerPlayable::GetBehaviours(const StateKey&, const ManagedCallArgs&, uint32_t, bool)
{
    return IsInitialized() ? &m_BehaviourInstances : nullptr;
}

const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourDescription()
{
    return IsInitialized() && m_Controller != nullptr ? &m_Controller->GetStateMachineBehaviourVectorDescription() : nullptr;
}

// The dispatcher lives for this one message and gets this playable as its source of instances.
void AnimatorControllerPlayable::SendStateMachineMessage(uint32_t fullPathID, int32_t layerIndex, uint32_t message)
{
    if (!IsInitialized() || m_BehaviourInstances.empty())
        return;
    StateMachineBehaviourDispatcher dispatcher(m_BehaviourMessageOwner, this, *this);
    dispatcher.SendStateMachineMessage(fullPathID, layerIndex, message);
}

// Appends without clearing what the caller already has. Missing clips are left out, so positions
// here do not match the clip table's, and a clip listed at two indices is added twice.
void AnimatorControllerPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    if (!IsInitialized() || m_Controller == nullptr)
        return;
    // An override answers its own clips in the places of the controller's.
    const AnimationClipList& list = m_Controller->GetClipList();
    for (const AnimationClipReference& reference : list)
    {
        Object* object = reference.m_InstanceID != 0 ? DereferenceInstanceID(reference.m_InstanceID) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(AnimationClip::GetStaticTypeRecord()))
            clips.push_back(static_cast<AnimationClip*>(object));
    }
}

// Writes the index of the driving curve for a matched parameter and leaves the other entries
// alone, so the caller must size the map to the parameters and fill it with -1. With three
// parameters, and only binding 4 naming the second one's ID, the map becomes -1, 4, -1. If two
// bindings name the same parameter, the later one wins.
void AnimatorControllerPlayable::BuildParameterCurveMap(const ValueArrayConstant& values, uint32_t count, const GenericBinding* bindings,
                                                        int32_t* map)
{
    if (bindings == nullptr || map == nullptr)
        return;
    const uint32_t parameters = values.m_ValueArray.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The attribute is compared with a parameter's ID only on bindings to the Animator itself;
        // a curve on another class could carry the same number without meaning the parameter.
        if (bindings[i].typeID != kAnimatorClassID)
            continue;
        for (uint32_t p = 0; p < parameters; ++p)
            if (values.m_ValueArray[p].m_ID == bindings[i].attribute)
                map[p] = int32_t(i);
    }
}

void AnimatorControllerPlayable::AllocateBindings(const AnimationEvaluationConstant& constant)
{
    m_ParameterCurveMap.clear();
    if (m_Controller != nullptr && IsInitialized() && !m_Constant->m_Values.IsNull())
    {
        const ValueArrayConstant& values = *m_Constant->m_Values;
        // An entry of -1 means no curve drives the parameter. FindParameter refuses setters for
        // any other value, so the map decides which parameters scripts may write.
        m_ParameterCurveMap.resize_initialized(values.m_ValueArray.size(), -1);
        // The float curves of the controller's clips (an override's own table) are the bound
        // floats, in their order.
        if (const GenericBindingTable* table = m_Controller->GetAnimationSetBindings())
            BuildParameterCurveMap(values, uint32_t(table->floatCount), table->floatBindings, m_ParameterCurveMap.data());
    }
    AnimationPlayable::AllocateBindings(constant);
}
} // namespace morix
