/*
 * Gives the animation module named access to a light's settings: each entry pairs a property name
 * with a getter and a setter that carry the value as a float. Some entries go through the light's
 * own setters, while the shadow values and the colour temperature are written straight into its
 * render data. Registering builds the one static table and hands it over; releasing withdraws it,
 * frees it and clears the pointer, so a later registration can build it anew.
 */
#include "Runtime/Rendering/Lighting/LightAnimation.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Rendering/Lighting/Light.h"

namespace morix
{
namespace
{
AnimatablePropertyTable* s_Table = nullptr;

// The cast is unchecked: the accessors rely on being called with a light, the type under which the
// table is registered.
Light& AsLight(Object& target) { return static_cast<Light&>(target); }
// Bools arrive as floats, and values within 0.001 of zero count as off: 0.0005 is off, -1 is on,
// and NaN fails both tests and is off.
bool IsSet(float value) { return value > 0.001f || value < -0.001f; }

template<int Channel>
float GetColorChannel(Object& target)
{
    const ColorRGBA& color = AsLight(target).GetColor();
    const float channels[4] = {color.r, color.g, color.b, color.a};
    return channels[Channel];
}

template<int Channel>
void SetColorChannel(Object& target, float value)
{
    Light& light = AsLight(target);
    // The whole colour is read, one channel replaced and the whole set again, so curves for single
    // channels leave the other three as they were.
    ColorRGBA color = light.GetColor();
    float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
    *channels[Channel] = value;
    light.SetColor(color);
}

// Light::GetRange returns the plain range for any light type, so the area case is picked here: an
// area light with areaRange 3 and range 10 reads 3.
float GetRange(Object& target)
{
    const LightRenderData& data = AsLight(target).GetLightData();
    return data.type == LightType::Area ? data.areaRange : data.range;
}

void BuildTable(AnimatablePropertyTable& table)
{
    using Kind = AnimatableValueKind;
    table.AddProperty("m_Color.r", Kind::Float, &GetColorChannel<0>, &SetColorChannel<0>);
    table.AddProperty("m_Color.g", Kind::Float, &GetColorChannel<1>, &SetColorChannel<1>);
    table.AddProperty("m_Color.b", Kind::Float, &GetColorChannel<2>, &SetColorChannel<2>);
    table.AddProperty("m_Color.a", Kind::Float, &GetColorChannel<3>, &SetColorChannel<3>);
    table.AddProperty(
        "m_CookieSize", Kind::Float, [](Object& t) { return AsLight(t).GetCookieSize(); },
        [](Object& t, float v) { AsLight(t).SetCookieSize(v); });
    table.AddProperty(
        "m_DrawHalo", Kind::Bool, [](Object& t) { return AsLight(t).GetLightData().drawHalo ? 1.0f : 0.0f; },
        [](Object& t, float v) { AsLight(t).SetDrawHalo(IsSet(v)); });
    table.AddProperty(
        "m_Intensity", Kind::Float, [](Object& t) { return AsLight(t).GetIntensity(); },
        [](Object& t, float v) { AsLight(t).SetIntensity(v); });
    table.AddProperty("m_Range", Kind::Float, &GetRange, [](Object& t, float v) { AsLight(t).SetRange(v); });
    // The shadow entries write to the record directly. GetWritableLightData first copies a record
    // that others share, so a job still holding the old one keeps its strength.
    table.AddProperty(
        "m_Shadows.m_Strength", Kind::Float, [](Object& t) { return AsLight(t).GetLightData().shadows.m_Strength; },
        [](Object& t, float v) { AsLight(t).GetWritableLightData().shadows.m_Strength = v; });
    table.AddProperty(
        "m_Shadows.m_Bias", Kind::Float, [](Object& t) { return AsLight(t).GetLightData().shadows.m_Bias; },
        [](Object& t, float v) { AsLight(t).GetWritableLightData().shadows.m_Bias = v; });
    table.AddProperty(
        "m_Shadows.m_NormalBias", Kind::Float, [](Object& t) { return AsLight(t).GetLightData().shadows.m_NormalBias; },
        [](Object& t, float v) { AsLight(t).GetWritableLightData().shadows.m_NormalBias = v; });
    table.AddProperty(
        "m_Shadows.m_NearPlane", Kind::Float, [](Object& t) { return AsLight(t).GetLightData().shadows.m_NearPlane; },
        [](Object& t, float v) { AsLight(t).GetWritableLightData().shadows.m_NearPlane = v; });
    table.AddProperty(
        "m_SpotAngle", Kind::Float, [](Object& t) { return AsLight(t).GetSpotAngle(); },
        [](Object& t, float v) { AsLight(t).SetSpotAngle(v); });
    // Kept of the bool kind, as stored animation data expects: on or off, no refresh.
    table.AddProperty(
        "m_ColorTemperature", Kind::Bool, [](Object& t) { return AsLight(t).GetLightData().colorTemperature != 0.0f ? 1.0f : 0.0f; },
        [](Object& t, float v) { AsLight(t).GetWritableLightData().colorTemperature = IsSet(v) ? 1.0f : 0.0f; });
}
} // namespace

void RegisterLightAnimationTable()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // A table that exists already ends the call here, so registering twice neither leaks the first
    // table nor binds a second.
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_Table != nullptr)
        return;
    s_Table = MORIX_NEW(AnimatablePropertyTable, kMemAnimation);
    BuildTable(*s_Table);
    animation->RegisterBindingInterface(Light::s_TypeRecord, kBoundPropertyLight, *s_Table);
}

void ReleaseLightAnimationTable()
{
    // The animation module may still hold the table: it lets go before the table is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (s_Table != nullptr && animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(Light::s_TypeRecord, kBoundPropertyLight, *s_Table);
    MORIX_DELETE(s_Table, kMemAnimation);
    // Cleared so that GetLightAnimationTable gives null instead of a freed table.
    s_Table = nullptr;
}

AnimatablePropertyTable* GetLightAnimationTable() { return s_Table; }
} // namespace morix
