/*
 * Connects the halo component to the halo list: the component keeps colour, size and a handle, and
 * the manager keeps a record under that handle. AddToManager obtains the handle and UpdateRecord
 * pushes the current values to the record, so a changed field reaches the screen only after
 * another push.
 */
#include "Runtime/Rendering/Halos/Halo.h"

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/Halos/HaloManager.h"

namespace morix
{
namespace
{
// The stored colour: type "ColorRGBA" of version 2, its four bytes as one "rgba" word.
struct StoredHaloColor
{
    static constexpr const char* kTypeName = "ColorRGBA";
    static constexpr int32_t kVersion = 2;
    // A reference, so reading data writes straight into the component's m_Color.
    ColorRGBA32& color;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        color.Transfer(transfer);
    }
};
} // namespace

Halo::Halo(MemoryLabel label) : Behaviour(label) {}

Halo::~Halo() = default;

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    // The base fields come first; this order is the stored layout.
    Behaviour::Transfer(transfer);
    StoredHaloColor color{m_Color};
    transfer.Transfer(color, "m_Color");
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
    // Acts only when the lowest bit of the mode is clear and the halo is already listed; otherwise
    // AddToManager pushes the values later.
    if ((static_cast<int32_t>(awakeMode) & 1) == 0 && m_Handle != 0)
        UpdateRecord();
}

void Halo::UpdateRecord()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr || m_GameObject == nullptr)
        return;
    // The layer becomes a one-bit mask to test against the camera's culling mask: layer 8 gives
    // 256. The & 31 keeps the shift in range.
    halos->UpdateHalo(m_Handle, m_GameObject->QueryTransform(), m_Color, 1u << (m_GameObject->GetLayer() & 31u), m_Size);
}

void Halo::AddToManager()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
        return;
    // The handle must be stored first, because UpdateRecord finds the record by it.
    m_Handle = halos->AddHalo();
    UpdateRecord();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* halos = GetHaloManager())
        halos->RemoveHalo(m_Handle);
    // Zero marks the halo as unlisted, which AwakeFromLoad relies on.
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
