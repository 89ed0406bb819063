/*
 * Holds a lens flare's data and moves it through the serializer. The texture is kept as an
 * instance ID, so GetTexture resolves it on request and Transfer wraps it in a PPtr for the trip.
 */
#include "Runtime/Rendering/Flares/Flare.h"

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
namespace
{
constexpr int32_t kFlareVersion = 1;
} // namespace

Flare::Flare(MemoryLabel label) : NamedObject(label), m_Elements(label) {}

Flare::~Flare() = default;

void Flare::Reset()
{
    NamedObject::Reset();
    m_Elements.resize_initialized(1, FlareElement());
    // Resizing keeps existing elements: a flare that had three would still hold its old first one,
    // so that one is overwritten.
    m_Elements[0] = FlareElement();
    m_UseFog = true;
    m_TextureLayout = 0;
}

Texture* Flare::GetTexture() const { return PPtr<Texture>::FromInstanceID(m_FlareTexture).Get(); }

// Null is stored as ID 0.
void Flare::SetTexture(Texture* texture) { m_FlareTexture = texture != nullptr ? texture->GetInstanceID() : 0; }

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kFlareVersion);
    PPtr<Texture> texture = PPtr<Texture>::FromInstanceID(m_FlareTexture);
    transfer.Transfer(texture, "m_FlareTexture");
    // Taken back after the transfer, because reading may have changed the reference.
    m_FlareTexture = texture.GetInstanceID();
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    // Closes the element array before the single bool that follows; the order of these calls is
    // part of the stored layout.
    transfer.Align();
    transfer.Transfer(m_UseFog, "m_UseFog");
}

MORIX_IMPLEMENT_TYPE_RECORD(Flare);
MORIX_IMPLEMENT_OBJECT_TRANSFER(Flare);

void RegisterClass_Flare() { RegisterClass<Flare>({.className = "Flare", .classID = 121, .base = &NamedObject::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(Flare);
} // namespace morix
