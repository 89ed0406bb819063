/*
 * Links a component into the fixed-update list and unlinks it again through a list node the
 * component itself owns, so derived 2D components need no list code of their own.
 */
#include "Modules/Physics2D/Bodies/PhysicsUpdateBehaviour2D.h"

#include "Runtime/Objects/Types/ClassRegistration.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(PhysicsUpdateBehaviour2D);

PhysicsUpdateBehaviour2D::PhysicsUpdateBehaviour2D(MemoryLabel label) : Behaviour(label), m_FixedUpdateNode(this) {}
PhysicsUpdateBehaviour2D::~PhysicsUpdateBehaviour2D() = default;

void PhysicsUpdateBehaviour2D::AddToManager()
{
    // The list may be null; then nothing is linked, and RemoveFromManager makes the same test
    // before it unlinks.
    if (BehaviourUpdateList* list = GetFixedUpdateList())
        list->AddBehaviour(m_FixedUpdateNode, kExecutionOrder);
}

void PhysicsUpdateBehaviour2D::RemoveFromManager()
{
    if (BehaviourUpdateList* list = GetFixedUpdateList())
        list->RemoveBehaviour(m_FixedUpdateNode);
}

void RegisterClass_PhysicsUpdateBehaviour2D()
{
    RegisterClass<PhysicsUpdateBehaviour2D>({.className = "PhysicsUpdateBehaviour2D",
                                             .module = "Physics2D",
                                             .classID = 246,
                                             .base = &Behaviour::s_TypeRecord,
                                             .flags = kClassAbstract});
}
} // namespace morix
