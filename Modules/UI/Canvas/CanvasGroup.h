#pragma once
// CanvasGroup (class 225): fades every UI element below it by its alpha; its interactable and
// blocks-raycasts flags are only stored and handed to scripts. Changes that affect the elements
// below notify them with "OnCanvasGroupChanged" (to the group's game object and every
// descendant) when the group has a game object active in the hierarchy.
//
// Stored form, version 1, after Behaviour's fields: "m_Alpha", "m_Interactable",
// "m_BlocksRaycasts", "m_IgnoreParentGroups", then align.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class Transform;

class CanvasGroup final : public Behaviour
{
public:
    static constexpr int32_t kClassID = 225;
    static constexpr int32_t kClassVersion = 1;

    explicit CanvasGroup(MemoryLabel label);
    ~CanvasGroup() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static void InitializeClass();

    // Unless the mode has both bits 0x1 and 0x4, notifies.
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Clamps the alpha into 0..1.
    void CheckConsistency() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The handler of "OnTransformParentChanged" and "OnTransformChildrenChanged".
    void OnTransformParentChanged();

    float GetAlpha() const { return m_Alpha; }
    // Compared with the stored value before clamping: 1.5 twice stores 1 and notifies twice.
    void SetAlpha(float value);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

private:
    void Notify();
    void NotifyIfEnabled();

    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

// The product of the enabled groups' alphas from start up to (not including) stop, one group
// per game object (its first), times factor; a group that ignores parent groups ends the walk
// and drops the factor.
float ComputeCanvasGroupAlpha(Transform* start, const Transform* stop, float factor);

void RegisterClass_CanvasGroup();
} // namespace morix
