#pragma once
// LensFlare (class 123): puts a flare at its game object. While enabled and active it holds a
// slot of the flare registry and pushes its settings there whenever a setter changes them;
// a disabled lens flare (handle -1) only stores the values, pushed when it is enabled.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class Flare;

class LensFlare : public Behaviour
{
public:
    explicit LensFlare(MemoryLabel label);
    ~LensFlare() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Loaded when needed; null for none.
    Flare* GetFlare() const;
    void SetFlare(Flare* flare);
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float fadeSpeed);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional) { m_Directional = directional; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

private:
    void PushSettings();

    InstanceID m_Flare = 0;
    ColorRGBA m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f);
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    // Layers 1 and 2 (transparent effects and ignore-raycast) never hide the source.
    BitField m_IgnoreLayers = BitField(6u);
    int32_t m_FlareHandle = -1;
    bool m_Directional = false;
};

void RegisterClass_LensFlare();
} // namespace morix
