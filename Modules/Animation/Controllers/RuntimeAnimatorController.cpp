/*
 * Holds what all controllers share: the two user lists, the messages sent through them and the
 * transfer of clip and behaviour references. A derived class supplies the clips through
 * GetAnimationClips, and RebuildClipLinks turns them into links to motions. Transfer stores
 * neither list, so the links have to be rebuilt after a load and last until the next rebuild or
 * MainThreadCleanup.
 */
#include "Modules/Animation/Controllers/RuntimeAnimatorController.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Animation/Clips/Motion.h"
#include "Modules/Animation/Records/AnimationMessages.h"

namespace morix
{
template<class TransferFunction>
void AnimationClipReference::Transfer(TransferFunction& transfer)
{
    // Clips are motions: the nearest class this build has.
    TransferObjectReference(transfer, m_InstanceID, Motion::GetStaticTypeRecord());
}

template<class TransferFunction>
void MonoBehaviourReference::Transfer(TransferFunction& transfer)
{
    // Unlike the clip reference, this one passes no type record for its target.
    TransferObjectReference(transfer, m_InstanceID, nullptr);
}

#define MORIX_INSTANTIATE_REFERENCE_TRANSFER(context, Kind, Declaration, Entry)                                                            \
    template void AnimationClipReference::Transfer(Kind&);                                                                                 \
    template void MonoBehaviourReference::Transfer(Kind&);
MORIX_TRANSFER_KINDS(MORIX_INSTANTIATE_REFERENCE_TRANSFER, )
#undef MORIX_INSTANTIATE_REFERENCE_TRANSFER

MORIX_IMPLEMENT_TYPE_RECORD(RuntimeAnimatorController);

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label)
    : NamedObject(label)
    , m_ObjectUsers(this, kMemDynamicArray)
    , m_UsedObjects(this, kMemDynamicArray)
{
}

// Sends nothing itself; the users are told earlier, when CleanupBeforeDestroy runs
// MainThreadCleanup.
RuntimeAnimatorController::~RuntimeAnimatorController() = default;

template<class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(RuntimeAnimatorController);

void RuntimeAnimatorController::MainThreadCleanup()
{
    // The message goes first, because once m_ObjectUsers is cleared there is nobody left to reach.
    m_ObjectUsers.SendMessage(kOnDidModifyAnimatorControllerMessage);
    m_UsedObjects.Clear();
    m_ObjectUsers.Clear();
}

void RuntimeAnimatorController::NotifyUsers(const MessageId& message) { m_ObjectUsers.SendMessage(message); }

void RuntimeAnimatorController::RebuildClipLinks()
{
    // A copy, so the loop does not depend on the derived class's own list while
    // DereferenceInstanceID looks up or loads objects.
    const AnimationClipList clips = GetAnimationClips();
    m_UsedObjects.Clear();
    // An upper bound: with five clips of which two are skipped, room for five is reserved and
    // three are linked.
    m_UsedObjects.Reserve(clips.size());
    for (const AnimationClipReference& clip : clips)
    {
        if (clip.m_InstanceID == 0)
            continue;
        Object* object = DereferenceInstanceID(clip.m_InstanceID);
        if (object != nullptr && object->IsDerivedFrom(Motion::GetStaticTypeRecord()))
            static_cast<Motion*>(object)->AddObjectUser(m_UsedObjects);
    }
}

void RegisterClass_RuntimeAnimatorController()
{
    RegisterClass<RuntimeAnimatorController>({.className = "RuntimeAnimatorController",
                                              .module = "Animation",
                                              .classID = 93,
                                              .base = &NamedObject::s_TypeRecord,
                                              .flags = kClassAbstract});
}
} // namespace morix
