#pragma once
// What must hold after the render settings, the graphics settings or a skybox read hostile
// bytes: the consistency check brings every clamped setting into its range (NaN included), the
// updates that read the settings run, every built-in shader type and define query stays in its
// table, and the written form reads back to the same bytes. A failure aborts, so libFuzzer
// records the input.
//
// The input's first byte: bit 0 the byte-swapping read, bits 1-2 the class (0 render
// settings, 1 graphics settings, 2 skybox, 3 ignored).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckSettings(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "settings fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Null for selector value 3.
inline Object* ProduceSettingsObject(uint8_t selector)
{
    const TypeRecord* types[3] = {RenderSettings::GetStaticTypeRecord(), GraphicsSettings::GetStaticTypeRecord(),
                                  Skybox::GetStaticTypeRecord()};
    const int kind = (selector >> 1) & 3;
    if (kind > 2)
        return nullptr;
    return ProduceObject(types[kind], types[kind], 0, kMemBaseObject, CreationMode::kRegister);
}

inline void CheckRoundTrip(Object& object)
{
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(object, kTransferOptionNoComponentLinks);
    Object* copy = ProduceObject(object.GetTypeRecord(), object.GetTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    CheckSettings(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(),
                  "the written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckSettings(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()),
                  "the copy writes the same bytes");
    Object::Delete(copy);
}

inline void CheckReadSettings(Object& object)
{
    if (object.IsDerivedFrom(RenderSettings::GetStaticTypeRecord()))
    {
        RenderSettings& settings = static_cast<RenderSettings&>(object);
        settings.CheckConsistency();
        CheckSettings(settings.GetFogDensity() >= 0.0f && settings.GetFogDensity() <= 1.0f, "fog density in [0, 1]");
        CheckSettings(settings.GetHaloStrength() >= 0.0f && settings.GetHaloStrength() <= 1.0f, "halo strength in [0, 1]");
        const int32_t resolution = settings.GetDefaultReflectionResolution();
        CheckSettings(resolution >= 16 && resolution <= 2048 && (resolution & (resolution - 1)) == 0, "a power-of-two resolution");
        CheckSettings(settings.GetReflectionBounces() >= 1 && settings.GetReflectionBounces() <= 5, "bounces in [1, 5]");
        settings.UpdateAmbientProbe();
        settings.UpdateFog();
        settings.SetupAmbientShaderGlobals();
        settings.UpdateIndirectSpecularColor();
    }
    else if (object.IsDerivedFrom(GraphicsSettings::GetStaticTypeRecord()))
    {
        GraphicsSettings& settings = static_cast<GraphicsSettings&>(object);
        settings.SelectPlatformShaderDefines();
        for (int32_t type = -2; type < kBuiltinShaderTypeCount + 2; ++type)
            (void)settings.GetBuiltinShaderSettings(type).m_Mode;
        for (int32_t tier = -1; tier <= kGraphicsTierCount; ++tier)
            for (int32_t define = -1; define <= 32; ++define)
                (void)settings.HasShaderDefine(tier, define);
        (void)settings.GetTierSettings();
        settings.WarmupPreloadedShaders();
        settings.LoadShaders();
    }
    else if (object.IsDerivedFrom(Skybox::GetStaticTypeRecord()))
    {
        (void)static_cast<Skybox&>(object).GetMaterial();
    }
    CheckRoundTrip(object);
}
} // namespace morix::fuzz
