#include "Runtime/Rendering/Halos/Halo.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Halos/HaloManager.h"

namespace morix
{
Halo::Halo(MemoryLabel label) : Behaviour(label) {}

Halo::~Halo() = default;

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

void Halo::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    if ((static_cast<int32_t>(awakeMode) & 1) == 0 && m_Handle != 0)
        UpdateRecord();
}

void Halo::UpdateRecord()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr || m_GameObject == nullptr)
        return;
    halos->UpdateHalo(m_Handle, m_GameObject->QueryTransform(), m_Color, 1u << (m_GameObject->GetLayer() & 31u), m_Size);
}

void Halo::AddToManager()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
        return;
    m_Handle = halos->AddHalo();
    UpdateRecord();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* halos = GetHaloManager())
        halos->RemoveHalo(m_Handle);
    m_Handle = 0;
}

HaloLayer::HaloLayer(MemoryLabel label) : Behaviour(label) {}

HaloLayer::~HaloLayer() = default;

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

MORIX_IMPLEMENT_TYPE_RECORD(Halo);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Halo);
MORIX_IMPLEMENT_TYPE_RECORD(HaloLayer);
MORIX_IMPLEMENT_OBJECT_TRANSFER(HaloLayer);

void RegisterClass_Halo() { RegisterClass<Halo>({.className = "Halo", .classID = 122, .base = &Behaviour::s_TypeRecord}); }
void RegisterClass_HaloLayer() { RegisterClass<HaloLayer>({.className = "HaloLayer", .classID = 125, .base = &Behaviour::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(Halo);
MORIX_REGISTER_CORE_CLASS(HaloLayer);
} // namespace morix
