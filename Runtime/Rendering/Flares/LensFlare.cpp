#include "Runtime/Rendering/Flares/LensFlare.h"

#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Flares/FlareManager.h"

namespace morix
{
namespace
{
constexpr int32_t kLensFlareVersion = 1;
} // namespace

LensFlare::LensFlare(MemoryLabel label) : Behaviour(label) {}

LensFlare::~LensFlare() = default;

void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = BitField(6u);
    m_Directional = false;
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // Bit 0 (a read from a file): the manager took the flare with its stored settings already.
    if ((static_cast<int32_t>(awakeMode) & 1) == 0 && m_FlareHandle != -1)
        PushSettings();
}

void LensFlare::AddToManager()
{
    m_FlareHandle = GetFlareManager().AddFlare();
    PushSettings();
}

void LensFlare::RemoveFromManager()
{
    if (FlareManager* manager = GetFlareManagerPtr())
        manager->RemoveFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void LensFlare::PushSettings()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    const uint32_t layerMask = gameObject != nullptr ? 1u << (gameObject->GetLayer() & 31u) : 1u;
    GetFlareManager().UpdateFlare(m_FlareHandle, GetFlare(), transform, m_Directional, m_Color, m_Brightness, m_FadeSpeed, layerMask,
                                  m_IgnoreLayers.m_Bits);
}

Flare* LensFlare::GetFlare() const { return PPtr<Flare>::FromInstanceID(m_Flare).Get(); }

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare = flare != nullptr ? flare->GetInstanceID() : 0;
    if (m_FlareHandle != -1)
        PushSettings();
}

void LensFlare::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    if (m_FlareHandle != -1)
        PushSettings();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    if (m_FlareHandle != -1)
        PushSettings();
}

void LensFlare::SetFadeSpeed(float fadeSpeed)
{
    m_FadeSpeed = fadeSpeed;
    if (m_FlareHandle != -1)
        PushSettings();
}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kLensFlareVersion);
    PPtr<Flare> flare = PPtr<Flare>::FromInstanceID(m_Flare);
    transfer.Transfer(flare, "m_Flare");
    m_Flare = flare.GetInstanceID();
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

MORIX_IMPLEMENT_TYPE_RECORD(LensFlare);
MORIX_IMPLEMENT_OBJECT_TRANSFER(LensFlare);

void RegisterClass_LensFlare() { RegisterClass<LensFlare>({.className = "LensFlare", .classID = 123, .base = &Behaviour::s_TypeRecord}); }
MORIX_REGISTER_CORE_CLASS(LensFlare);
} // namespace morix
