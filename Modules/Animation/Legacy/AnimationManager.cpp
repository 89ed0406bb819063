/*
 * Steps legacy Animation components and lets networking read and write their states. Create hooks
 * two player-loop positions, and both callbacks end in Update, which takes one time value, picks a
 * list and steps its components one by one. States handed over through DeferStateDeletion during a
 * step are deleted as soon as that step returns. The network functions work on a component's built
 * state list and pair records with states by index.
 */
#include "Modules/Animation/Legacy/AnimationManager.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"

namespace morix
{
namespace
{
AnimationManager* s_Manager = nullptr;
AnimationNetworkInterface* s_NetworkInterface = nullptr;

// An empty list is a head linked to itself, so linking and unlinking need no null checks; null
// links mean instead that a node is in no list.
void MakeEmpty(AnimationManagerNode& head)
{
    head.next = &head;
    head.previous = &head;
}

bool WasPlaying()
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    return frame != nullptr && frame->WasPlayingAtFrameStart != nullptr && frame->WasPlayingAtFrameStart();
}

void SetFrameCallback(PlayerLoopPosition position, PlayerLoopCallback callback)
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(position, callback);
}

// Clears a position only when it still holds the callback written there.
void ClearFrameCallback(PlayerLoopPosition position, PlayerLoopCallback callback)
{
    const ModuleFrameSlots* frame = GetFrameSlotsInterface();
    if (frame == nullptr || frame->SetFrameCallback == nullptr)
        return;
    // Without a GetFrameCallback slot the current holder cannot be checked, and the position is
    // cleared regardless.
    if (frame->GetFrameCallback == nullptr || frame->GetFrameCallback(position) == callback)
        frame->SetFrameCallback(position, nullptr);
}
} // namespace

// Null links mark a node that is in no list, so a second call has no effect.
void AnimationManagerNode::Unlink()
{
    if (next == nullptr)
        return;
    next->previous = previous;
    previous->next = next;
    next = nullptr;
    previous = nullptr;
}

// The node must be unlinked first, because its old neighbours are not repaired. In an empty list
// head.next is the head itself, which then gets this node as its previous too.
void AnimationManagerNode::InsertAfter(AnimationManagerNode& head)
{
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

AnimationManager::AnimationManager() : m_DeferredStates(kMemAnimation)
{
    MakeEmpty(m_UpdateList);
    MakeEmpty(m_FixedStepList);
}

void AnimationManager::Create()
{
    if (s_Manager != nullptr)
        return;
    void* block = MORIX_MALLOC_ALIGNED(kMemAnimation, sizeof(AnimationManager), 16);
    // A failed allocation leaves s_Manager null; the callbacks are installed all the same and
    // return early on null.
    s_Manager = block != nullptr ? new (block) AnimationManager() : nullptr;
    SetFrameCallback(kPlayerLoopLegacyAnimationFixedUpdate, &AnimationManager::FixedUpdateCallback);
    SetFrameCallback(kPlayerLoopLegacyAnimationUpdate, &AnimationManager::UpdateCallback);
    s_NetworkInterface = MORIX_NEW(AnimationNetworkInterface, kMemPhysics);
    if (s_NetworkInterface != nullptr)
    {
        // Legacy networking hands over the observed component it found to be an Animation.
        s_NetworkInterface->GetStateCount = [](Component& animation) {
            return GetAnimationNetworkStateCount(static_cast<Animation&>(animation));
        };
        s_NetworkInterface->GetStates = [](Component& animation, AnimationStateSyncRecord* records, int32_t count) {
            GetAnimationNetworkStates(static_cast<Animation&>(animation), records, count);
        };
        s_NetworkInterface->SetStates = [](Component& animation, const AnimationStateSyncRecord* records, int32_t count) {
            SetAnimationNetworkStates(static_cast<Animation&>(animation), records, count);
        };
    }
    SetAnimationNetworkInterface(s_NetworkInterface);
}

void AnimationManager::Destroy()
{
    ClearFrameCallback(kPlayerLoopLegacyAnimationFixedUpdate, &AnimationManager::FixedUpdateCallback);
    ClearFrameCallback(kPlayerLoopLegacyAnimationUpdate, &AnimationManager::UpdateCallback);
    if (s_Manager != nullptr)
    {
        // Nodes still linked are cut off: their components find an unlinked node.
        for (AnimationManagerNode* head : {&s_Manager->m_UpdateList, &s_Manager->m_FixedStepList})
            while (head->next != head)
                head->next->Unlink();
        s_Manager->FreeDeferredStates();
        s_Manager->~AnimationManager();
        MORIX_FREE(kMemAnimation, s_Manager);
        s_Manager = nullptr;
    }
    // Unregistered before the record is deleted, so the registered pointer does not outlive it.
    SetAnimationNetworkInterface(nullptr);
    if (s_NetworkInterface != nullptr)
    {
        MORIX_DELETE(s_NetworkInterface, kMemPhysics);
        s_NetworkInterface = nullptr;
    }
}

AnimationManager* AnimationManager::Get() { return s_Manager; }

void AnimationManager::Update()
{
    const TimeManager* timeManager = TimeManagerInstance();
    const double time = timeManager != nullptr ? timeManager->GetCurrentTime() : 0.0;
    const bool inFixedStep = timeManager != nullptr && timeManager->IsInFixedStep();
    AnimationManagerNode& list = inFixedStep ? m_FixedStepList : m_UpdateList;
    // An empty list must leave here: pending would otherwise link to the list head, and the loop
    // would take the head for a component's node.
    if (list.next == &list)
        return;
    AnimationManagerNode pending;
    pending.next = list.next;
    pending.previous = list.previous;
    pending.next->previous = &pending;
    pending.previous->next = &pending;
    MakeEmpty(list);
    while (pending.next != &pending)
    {
        // The oldest component is last. After adding A, B, C with InsertAfter the list reads C, B,
        // A; taking A, B, C from the end and putting each at the front gives C, B, A again.
        AnimationManagerNode* node = pending.previous;
        // Relinked before the step, so a component that goes away in its own callback unlinks from
        // the live list; the node is not touched after UpdateAnimation.
        node->Unlink();
        node->InsertAfter(list);
        node->owner->UpdateAnimation(time);
        FreeDeferredStates();
    }
}

void AnimationManager::FixedUpdateCallback()
{
    if (s_Manager != nullptr && WasPlaying())
        s_Manager->Update();
}

void AnimationManager::UpdateCallback()
{
    if (s_Manager != nullptr && WasPlaying())
        s_Manager->Update();
}

// Ownership of the states passes to the manager; the caller's list is emptied so that they are not
// deleted twice.
void AnimationManager::DeferStateDeletion(Animation::States& states)
{
    for (AnimationState* state : states)
        m_DeferredStates.push_back(state);
    states.clear();
}

void AnimationManager::FreeDeferredStates()
{
    for (AnimationState* state : m_DeferredStates)
        delete state;
    m_DeferredStates.clear();
}

int32_t GetAnimationNetworkStateCount(Animation& animation)
{
    animation.BuildAnimationStates();
    return static_cast<int32_t>(animation.GetStates().size());
}

void GetAnimationNetworkStates(Animation& animation, AnimationStateSyncRecord* records, int32_t count)
{
    animation.BuildAnimationStates();
    const Animation::States& states = animation.GetStates();
    // With 5 records and 3 states, records 3 and 4 stay untouched.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < states.size(); ++i)
    {
        records[i].enabled = states[i]->GetEnabled() ? 1 : 0;
        records[i].weight = states[i]->GetWeight();
        records[i].time = static_cast<float>(states[i]->GetTime());
    }
}

void SetAnimationNetworkStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count)
{
    animation.BuildAnimationStates();
    const Animation::States& states = animation.GetStates();
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < states.size(); ++i)
    {
        states[i]->SetEnabled(records[i].enabled != 0);
        states[i]->SetWeightField(records[i].weight);
        states[i]->SetTime(records[i].time);
    }
}
} // namespace morix
