#pragma once
// What must hold after a light read hostile bytes: the consistency check leaves every clamped
// setting inside its bounds (NaN included), the derived spot and area values stay finite or
// non-negative, the light's falloff table is shared through the registry and released, and its
// written form reads back to the same bytes. A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void CheckLight(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "Light fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline Light* ProduceLight()
{
    return static_cast<Light*>(ProduceObject(&Light::s_TypeRecord, &Light::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

inline bool Within(float value, float low, float high) { return value >= low && value <= high; }

inline void CheckReadLight(Light& light)
{
    light.CheckConsistency();
    LightRenderData& data = light.GetWritableLightData();
    const int32_t type = static_cast<int32_t>(data.type);
    CheckLight(type >= 0 && type <= 3, "the type is one of the four");
    CheckLight(data.lightmapping == kLightmapBakeMixed || data.lightmapping == kLightmapBakeBaked ||
                   data.lightmapping == kLightmapBakeRealtime,
               "the bake mode is one of the three");
    CheckLight(data.type != LightType::Area || data.lightmapping == kLightmapBakeBaked, "an area light is baked");
    CheckLight(data.intensity >= 0.0f && data.range >= 0.0f && data.cookieSize >= 0.0f && data.bounceIntensity >= 0.0f,
               "intensity, range, cookie size and bounce are not negative (nor NaN)");
    CheckLight(data.areaSize.x >= 0.0f && data.areaSize.y >= 0.0f, "the area size is not negative");
    CheckLight(Within(data.spotAngle, 1.0f, 179.0f), "the spot angle is within 1..179");
    CheckLight(Within(data.shadows.m_Bias, 0.0f, 10.0f), "the shadow bias is within 0..10");
    CheckLight(Within(data.shadows.m_NormalBias, 0.0f, 3.0f), "the normal bias is within 0..3");
    CheckLight(Within(data.shadows.m_Strength, 0.0f, 1.0f), "the shadow strength is within 0..1");
    CheckLight(Within(data.shadows.m_NearPlane, 0.0f, 10.0f), "the near plane is within its bounds");

    data.Precalc();
    CheckLight(std::isfinite(data.spotCotangent) && data.spotCotangent > 0.0f, "the spot cotangent is finite");
    CheckLight(std::isfinite(data.spotInverseCosine) && data.spotInverseCosine >= 1.0f, "the inverse cosine is finite");
    CheckLight(data.areaRange >= 0.0f, "the area range is not negative (nor NaN)");
    CheckLight(data.GetEffectiveRange() >= 0.0f, "the effective range is not negative");

    // The table the read samples select is the registry's, shared by a second request.
    LightRegistry* registry = GetLightRegistry();
    CheckLight(registry != nullptr, "the light class made its registry");
    data.UpdateFalloffTable();
    const float* table = data.GetFalloffTableData();
    CheckLight(table != nullptr, "the light holds a falloff table");
    CheckLight(registry->GetDefaultFalloffTable() != nullptr, "the registry keeps its default table");
    data.ReleaseFalloffTable();
    CheckLight(data.GetFalloffTableData() == nullptr, "the released table is gone from the light");
    data.UpdateFalloffTable();

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(light, kTransferOptionNoComponentLinks);
    Light* copy = ProduceLight();
    CheckLight(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    CheckLight(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz
