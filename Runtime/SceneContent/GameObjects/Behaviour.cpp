/*
 * Keeps a behaviour's place in the update lists in step with its enabled flag and its game
 * object's activity. Loading, enabling and calls to UpdateManagerState all end in
 * ApplyUpdateListRule, which calls AddToManager or RemoveFromManager only when m_IsAddedToManager
 * has to change. Class registration ties the creation and deletion of the lists to the class
 * itself.
 */
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(Behaviour);

Behaviour::Behaviour(MemoryLabel label) : Component(label), m_Enabled(1), m_IsAddedToManager(0) {}

Behaviour::~Behaviour() = default;

void Behaviour::ApplyUpdateListRule(bool shouldBeListed)
{
    // The flag changes before the call, so a call that re-enters the rule sees the new state.
    if (shouldBeListed && m_IsAddedToManager == 0)
    {
        m_IsAddedToManager = 1;
        AddToManager();
    }
    else if (!shouldBeListed && m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

void Behaviour::UpdateManagerState(bool active) { ApplyUpdateListRule(m_GameObject != nullptr && active && m_Enabled != 0); }

void Behaviour::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Component::AwakeFromLoad(awakeMode);
    UpdateManagerState(m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy());
}

void Behaviour::SetEnabled(bool value)
{
    // The value is reduced to 0 or 1 so that it compares directly with the stored byte; setting
    // the same state again returns before the lists are touched.
    const uint8_t stored = value ? 1 : 0;
    if (stored == m_Enabled)
        return;
    m_Enabled = stored;
    UpdateManagerState(m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy());
}

void Behaviour::Deactivate(DeactivateOperation reason)
{
    Component::Deactivate(reason);
    // The behaviour leaves its lists whatever m_Enabled says, and m_Enabled keeps its value, so a
    // later awake under an active game object can enter it again.
    if (m_IsAddedToManager != 0)
    {
        m_IsAddedToManager = 0;
        RemoveFromManager();
    }
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // m_IsAddedToManager is not transferred: a loaded or cloned behaviour starts at 0 and enters
    // the lists through its own awake.
    transfer.Transfer(m_Enabled, "m_Enabled", kMetaFlagEnabledToggle | kMetaFlagHiddenPart);
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Behaviour);

void RegisterClass_Behaviour()
{
    // The class owns the update lists for the whole run.
    RegisterClass<Behaviour>({.className = "Behaviour",
                              .classID = 8,
                              .base = &Component::s_TypeRecord,
                              .flags = kClassAbstract,
                              .initializeClass = &InitializeBehaviourUpdateLists,
                              .cleanupClass = &CleanupBehaviourUpdateLists});
}
MORIX_REGISTER_CORE_CLASS(Behaviour);
} // namespace morix
