#pragma once
// What must hold after the lightmap settings read hostile bytes: the scene mapping is valid or
// empty, the texture table matches the lightmap list once awake, an additive merge into a
// current manager and the unload of both scenes stay within every list, and the written form
// reads back to the same bytes. A failure aborts, so libFuzzer records the input.

#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckLightmapSettings(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Lightmap settings fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline LightmapSettings* ProduceLightmapSettings()
{
    return static_cast<LightmapSettings*>(ProduceObject(LightmapSettings::GetStaticTypeRecord(), LightmapSettings::GetStaticTypeRecord(), 0,
                                                        kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadLightmapSettings(LightmapSettings& settings)
{
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    CheckLightmapSettings(mapping.GetSceneRanges().empty(), "a read mapping has no scene ranges");
    CheckLightmapSettings(mapping.Validate("fuzz"), "a read mapping is valid or was emptied");
    settings.AwakeFromLoad(kAwakeModeDefault);
    CheckLightmapSettings(settings.GetSharedData().GetBakedTextures().size() == settings.GetLightmaps().size(),
                          "one texture entry per lightmap");
    (void)settings.GetLightmapDecodeValues();

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(settings);
    LightmapSettings* copy = ProduceLightmapSettings();
    CheckLightmapSettings(test::ReadObjectBytes(written, *copy) == written.size(), "the written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy);
    CheckLightmapSettings(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()),
                          "the written form reads back to the same bytes");

    // The copy as the current manager of one scene, the read settings merged in as another.
    SetGameManagerByIndex(kManagerSlotLightmapSettings, copy);
    LightmapSettings::OnSceneLoaded(1, nullptr, 0, 0);
    const InstanceID loaded[] = {settings.GetInstanceID()};
    LightmapSettings::OnSceneLoaded(2, loaded, 1, 1);
    CheckLightmapSettings(copy->GetEnlightenSceneMapping().Validate("fuzz merge"), "the merged mapping stays valid");
    LightmapSettings::OnSceneRemoved(1);
    LightmapSettings::OnSceneRemoved(2);
    SetGameManagerByIndex(kManagerSlotLightmapSettings, nullptr);
    Object::Delete(copy);
}
} // namespace morix::fuzz
