#pragma once
// Behaviour: a component that can be enabled and that sits in the update lists while it is
// enabled and its game object is active in the hierarchy. Concrete behaviours decide which
// lists they enter through AddToManager / RemoveFromManager; the flag below records whether
// they are in, and it is changed before the call so that a re-entering call sees the new state.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/SceneContent/GameObjects/Component.h"

namespace morix
{
class Behaviour : public Component
{
public:
    explicit Behaviour(MemoryLabel label);
    ~Behaviour() override;

    MORIX_DECLARE_TYPE_RECORD();

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Enter and leave the update lists.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void Deactivate(DeactivateOperation reason) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool value) override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The update-list rule with the game object's activity given by the caller.
    void UpdateManagerState(bool active);
    bool IsAddedToManager() const { return m_IsAddedToManager != 0; }

private:
    void ApplyUpdateListRule(bool shouldBeListed);

    uint8_t m_Enabled;
    uint8_t m_IsAddedToManager;
};

// Class 8, abstract. Main thread, before type indices are assigned.
void RegisterClass_Behaviour();
} // namespace morix
