/*
 * Stores a box and a flag as a serialized component, restores their defaults on reset and
 * registers the type.
 */
#include "Runtime/Rendering/OcclusionData/OcclusionArea.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
OcclusionArea::OcclusionArea(MemoryLabel label) : Component(label) {}
OcclusionArea::~OcclusionArea() = default;

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    // The flag is a lone bool, so the stream is padded before whatever is transferred next.
    transfer.Align();
}

void OcclusionArea::Reset()
{
    Component::Reset();
    // These repeat the member initializers in the header; change both together, or a reset area
    // differs from a newly constructed one.
    m_IsViewVolume = true;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

MORIX_IMPLEMENT_TYPE_RECORD(OcclusionArea);
MORIX_IMPLEMENT_OBJECT_TRANSFER(OcclusionArea);

void RegisterClass_OcclusionArea()
{
    RegisterClass<OcclusionArea>({.className = "OcclusionArea", .classID = 192, .base = &Component::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(OcclusionArea);
} // namespace morix
