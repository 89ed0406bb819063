#pragma once
// PhysicsUpdateBehaviour2D (class 246, abstract): the base of 2D physics components that run in
// every fixed step. While enabled on an active game object it sits in the fixed-update list at
// execution order -1, so its FixedUpdate runs before the 2D physics step of the same fixed step
// (and before scripts of order 0 and above). Stores nothing beyond Behaviour's fields.
//
// Main thread.

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/BehaviourUpdateList.h"

namespace morix
{
class PhysicsUpdateBehaviour2D : public Behaviour
{
public:
    static constexpr int32_t kExecutionOrder = -1;

    explicit PhysicsUpdateBehaviour2D(MemoryLabel label);
    ~PhysicsUpdateBehaviour2D() override;

    MORIX_DECLARE_TYPE_RECORD();

    void AddToManager() override;
    void RemoveFromManager() override;

    const BehaviourListNode& GetFixedUpdateNode() const { return m_FixedUpdateNode; }

private:
    BehaviourListNode m_FixedUpdateNode;
};

// Class 246, module "Physics2D", abstract. Main thread, before type indices are assigned.
void RegisterClass_PhysicsUpdateBehaviour2D();
} // namespace morix
