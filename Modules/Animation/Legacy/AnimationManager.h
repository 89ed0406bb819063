#pragma once
// The one AnimationManager: two circular lists of legacy Animation components, one stepped in
// the frame (position 65) and one inside the fixed time step (position 43, components that
// animate physics). A pass detaches its list and moves the oldest node back to the front of
// the live list before stepping its component, so components run in the order they were
// added, a component added during the pass waits for the next one and one removed during it
// is skipped. Which list a pass takes follows the TimeManager's fixed-step state. Nothing runs
// unless the world was playing at the start of the frame.
//
// Made by the Animation class's initialisation, destroyed by its clean-up; with it the
// AnimationNetworkInterface record that legacy networking reads states through.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Animation/Legacy/Animation.h"

namespace morix
{
class AnimationManager
{
public:
    AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    static void Create();
    static void Destroy();
    static AnimationManager* Get();

    // One pass over the list the TimeManager's fixed-step state selects.
    void Update();
    // Positions 43 and 65.
    static void FixedUpdateCallback();
    static void UpdateCallback();

    AnimationManagerNode& GetUpdateList() { return m_UpdateList; }
    AnimationManagerNode& GetFixedStepList() { return m_FixedStepList; }
    // States of a component destroyed by one of its own callbacks, freed after its step.
    void DeferStateDeletion(Animation::States& states);

private:
    void FreeDeferredStates();

    AnimationManagerNode m_UpdateList;
    AnimationManagerNode m_FixedStepList;
    dynamic_array<AnimationState*> m_DeferredStates;
};

// The three operations in their record.
int32_t GetAnimationNetworkStateCount(Animation& animation);
void GetAnimationNetworkStates(Animation& animation, AnimationStateSyncRecord* records, int32_t count);
void SetAnimationNetworkStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count);
} // namespace morix
