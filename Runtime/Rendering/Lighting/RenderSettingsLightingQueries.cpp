/*
 * Keeps one record of function pointers in a slot and routes the ambient probe and sun queries
 * through it, with a default answer when the record or the function is missing.
 */
#include "Runtime/Rendering/Lighting/RenderSettingsLightingQueries.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Foundation/Math/SphericalHarmonicsL2.h"

namespace morix
{
namespace
{
// Holds a pointer, not a copy, so an installed record must stay alive until it is replaced.
UpCallSlot<const RenderSettingsLightingQueries*> s_Queries;
} // namespace

void SetRenderSettingsLightingQueries(const RenderSettingsLightingQueries* queries) { s_Queries.Set(queries); }
const RenderSettingsLightingQueries* GetRenderSettingsLightingQueries() { return s_Queries.Get(); }

void GetRenderSettingsAmbientProbe(SphericalHarmonicsL2& out)
{
    // Zeroed first, so the output is defined even when nothing below fills it.
    out.SetZero();
    const RenderSettingsLightingQueries* queries = GetRenderSettingsLightingQueries();
    if (queries != nullptr && queries->getAmbientProbe != nullptr)
        queries->getAmbientProbe(out);
}

InstanceID GetRenderSettingsSunInstanceID()
{
    const RenderSettingsLightingQueries* queries = GetRenderSettingsLightingQueries();
    return queries != nullptr && queries->getSunInstanceID != nullptr ? queries->getSunInstanceID() : 0;
}
} // namespace morix
