/*
 * Ties a component's embedded list node to its enabled state: enabling puts the node at the front
 * of one global list, and disabling or destruction takes it out.
 */
#include "Runtime/Rendering/LightingData/LightProbeGroup.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
LightProbeGroupList& GetLightProbeGroupList()
{
    static LightProbeGroupList s_List;
    return s_List;
}

MORIX_IMPLEMENT_TYPE_RECORD(LightProbeGroup);

LightProbeGroup::LightProbeGroup(MemoryLabel label) : Behaviour(label) { m_Node.group = this; }

// The node lies inside the component, so it has to leave the list before the memory goes, or its
// neighbours would keep links into it.
LightProbeGroup::~LightProbeGroup() { m_Node.RemoveFromList(); }

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(LightProbeGroup);

void LightProbeGroup::AddToManager() { GetLightProbeGroupList().PushFront(m_Node); }

void LightProbeGroup::RemoveFromManager() { m_Node.RemoveFromList(); }

void RegisterClass_LightProbeGroup()
{
    RegisterClass<LightProbeGroup>({.className = "LightProbeGroup", .classID = 220, .base = &Behaviour::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(LightProbeGroup);
} // namespace morix
