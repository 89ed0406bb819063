// The older-style internal calls of "MorixEngine.RenderSettings": resetting the manager, its
// managed object, the ambient probe (27 floats, passed by reference) and the custom reflection
// cube map. Setting the probe changes nothing while every coefficient stays within 1e-5 of the
// stored one; setting the custom reflection hands the reflection probes the default reflection
// again. Without the manager a getter answers zero (null for objects) and a setter changes
// nothing. Main thread.

#include "Foundation/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
void RenderSettings_Reset()
{
    if (RenderSettings* settings = GetRenderSettings())
    {
        settings->Reset();
        settings->AwakeFromLoad(kAwakeModeDefault);
    }
}

MonoObject* RenderSettings_GetRenderSettings() { return GetOrCreateManagedObject(GetRenderSettings()); }

void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* result)
{
    if (result == nullptr)
        return;
    const RenderSettings* settings = GetRenderSettings();
    if (settings != nullptr)
        *result = settings->GetAmbientProbe();
    else
        result->SetZero();
}

void RenderSettings_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* probe)
{
    RenderSettings* settings = GetRenderSettings();
    if (settings != nullptr && probe != nullptr)
        settings->SetAmbientProbe(*probe);
}

MonoObject* RenderSettings_get_customReflection()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? GetOrCreateManagedObject(settings->GetCustomReflection()) : nullptr;
}

void RenderSettings_set_customReflection(MonoObject* cubemap)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetCustomReflection(NativeOfManaged<Cubemap>(cubemap));
}

// clang-format off
#define MORIX_RENDER_SETTINGS_PROBE_CALLS(CALL) \
    CALL("RenderSettings", Reset, RenderSettings_Reset) \
    CALL("RenderSettings", GetRenderSettings, RenderSettings_GetRenderSettings) \
    CALL("RenderSettings", INTERNAL_get_ambientProbe, RenderSettings_INTERNAL_get_ambientProbe) \
    CALL("RenderSettings", INTERNAL_set_ambientProbe, RenderSettings_INTERNAL_set_ambientProbe) \
    CALL("RenderSettings", get_customReflection, RenderSettings_get_customReflection) \
    CALL("RenderSettings", set_customReflection, RenderSettings_set_customReflection)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kRenderSettingsProbe, MORIX_RENDER_SETTINGS_PROBE_CALLS)
} // namespace

void RegisterRenderSettingsProbeBindings() { RegisterInternalCallTable(kRenderSettingsProbeNames, kRenderSettingsProbeFunctions); }
} // namespace morix
