// The internal calls of "MorixEngine.LightProbeProxyVolume": the volume's settings, whose
// setters raise its needs-update flag only when they change something, its last world bounds,
// an explicit update, and whether the device and the active tier let volumes be used. A null or
// dead volume throws "NullReferenceException" without a message. Main thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
// Lets scripts read and change a light probe proxy volume through free functions that take the
// managed object as their first argument. VolumeOf turns that object into the native volume before
// anything else happens, so the functions behind it can use the reference without a null test. The
// functions hold no state of their own: numbers and modes travel by value, vectors and boxes
// through pointers into the caller's memory. The list at the end pairs the managed names with
// these functions, and the registrar hands the resulting tables to the runtime, after which
// scripts can reach them.
LightProbeProxyVolume& VolumeOf(MonoObject* self) { return NativeThisOrThrow<LightProbeProxyVolume>(self); }

// The mode returns through an implicit conversion to int32_t, which compiles for a plain integer
// or an unscoped enum; a scoped enum here would need a cast, as the setters have one for the way
// back.
int32_t LightProbeProxyVolume_get_boundingBoxMode(MonoObject* self) { return VolumeOf(self).GetBoundingBoxMode(); }
void LightProbeProxyVolume_set_boundingBoxMode(MonoObject* self, int32_t value)
{
    // The cast changes only the type: the script's number arrives in the setter as it was given,
    // and the native enumerators must keep the same values as the managed enum.
    VolumeOf(self).SetBoundingBoxMode(static_cast<ProxyVolumeBoundingBoxMode>(value));
}
int32_t LightProbeProxyVolume_get_resolutionMode(MonoObject* self) { return VolumeOf(self).GetResolutionMode(); }
void LightProbeProxyVolume_set_resolutionMode(MonoObject* self, int32_t value)
{
    VolumeOf(self).SetResolutionMode(static_cast<ProxyVolumeResolutionMode>(value));
}
int32_t LightProbeProxyVolume_get_refreshMode(MonoObject* self) { return VolumeOf(self).GetRefreshMode(); }
void LightProbeProxyVolume_set_refreshMode(MonoObject* self, int32_t value)
{
    VolumeOf(self).SetRefreshMode(static_cast<ProxyVolumeRefreshMode>(value));
}
int32_t LightProbeProxyVolume_get_probePositionMode(MonoObject* self) { return VolumeOf(self).GetProbePositionMode(); }
void LightProbeProxyVolume_set_probePositionMode(MonoObject* self, int32_t value)
{
    VolumeOf(self).SetProbePositionMode(static_cast<ProxyVolumeProbePositionMode>(value));
}

// The three grid resolutions share one native accessor and differ only in the axis index: 0 for X,
// 1 for Y, 2 for Z.
int32_t LightProbeProxyVolume_get_gridResolutionX(MonoObject* self) { return static_cast<int32_t>(VolumeOf(self).GetCustomResolution(0)); }
void LightProbeProxyVolume_set_gridResolutionX(MonoObject* self, int32_t value)
{
    // The managed side counts in signed integers and the native side in unsigned ones. A value of
    // 32 passes unchanged, while -1 would reach the setter as 4294967295.
    VolumeOf(self).SetCustomResolution(0, static_cast<uint32_t>(value));
}
int32_t LightProbeProxyVolume_get_gridResolutionY(MonoObject* self) { return static_cast<int32_t>(VolumeOf(self).GetCustomResolution(1)); }
void LightProbeProxyVolume_set_gridResolutionY(MonoObject* self, int32_t value)
{
    VolumeOf(self).SetCustomResolution(1, static_cast<uint32_t>(value));
}
int32_t LightProbeProxyVolume_get_gridResolutionZ(MonoObject* self) { return static_cast<int32_t>(VolumeOf(self).GetCustomResolution(2)); }
void LightProbeProxyVolume_set_gridResolutionZ(MonoObject* self, int32_t value)
{
    VolumeOf(self).SetCustomResolution(2, static_cast<uint32_t>(value));
}
float LightProbeProxyVolume_get_probeDensity(MonoObject* self) { return VolumeOf(self).GetProbeDensity(); }
void LightProbeProxyVolume_set_probeDensity(MonoObject* self, float value) { VolumeOf(self).SetProbeDensity(value); }

// The vector is written as a whole into the caller's storage, so the native and managed structs
// must have the same layout. When the volume is null or dead, the throw comes before the write.
void LightProbeProxyVolume_INTERNAL_get_sizeCustom(MonoObject* self, Vector3f* result) { *result = VolumeOf(self).GetBoundingBoxSize(); }
void LightProbeProxyVolume_INTERNAL_set_sizeCustom(MonoObject* self, const Vector3f* value) { VolumeOf(self).SetBoundingBoxSize(*value); }
void LightProbeProxyVolume_INTERNAL_get_originCustom(MonoObject* self, Vector3f* result)
{
    *result = VolumeOf(self).GetBoundingBoxOrigin();
}
void LightProbeProxyVolume_INTERNAL_set_originCustom(MonoObject* self, const Vector3f* value)
{
    VolumeOf(self).SetBoundingBoxOrigin(*value);
}
// The box has a getter but no setter in the call list, so scripts can't assign it directly.
void LightProbeProxyVolume_INTERNAL_get_boundsGlobal(MonoObject* self, AABB* result) { *result = VolumeOf(self).GetWorldBox(); }

// Only marks the volume as needing an update and returns; no probes are sampled in this call.
// Unlike the setters, it raises the flag even when no setting has changed.
void LightProbeProxyVolume_Update(MonoObject* self) { VolumeOf(self).SetDirty(); }

// Takes no object, because the answer concerns the device and the settings rather than one volume,
// and so it can't throw for a null one.
bool LightProbeProxyVolume_get_isFeatureSupported()
{
    // Both conditions must hold, and the tier is read only once the device check has passed. The
    // tier settings are read afresh on each call, so a change of tier shows in the next answer.
    return IsLightProbeProxyVolumeSupported() && GetGraphicsSettings().GetTierSettings().enableLPPV;
}

// clang-format off
#define MORIX_LIGHT_PROBE_PROXY_VOLUME_CALLS(CALL) \
    CALL("LightProbeProxyVolume", get_boundingBoxMode, LightProbeProxyVolume_get_boundingBoxMode) \
    CALL("LightProbeProxyVolume", set_boundingBoxMode, LightProbeProxyVolume_set_boundingBoxMode) \
    CALL("LightProbeProxyVolume", get_resolutionMode, LightProbeProxyVolume_get_resolutionMode) \
    CALL("LightProbeProxyVolume", set_resolutionMode, LightProbeProxyVolume_set_resolutionMode) \
    CALL("LightProbeProxyVolume", get_refreshMode, LightProbeProxyVolume_get_refreshMode) \
    CALL("LightProbeProxyVolume", set_refreshMode, LightProbeProxyVolume_set_refreshMode) \
    CALL("LightProbeProxyVolume", get_probePositionMode, LightProbeProxyVolume_get_probePositionMode) \
    CALL("LightProbeProxyVolume", set_probePositionMode, LightProbeProxyVolume_set_probePositionMode) \
    CALL("LightProbeProxyVolume", get_gridResolutionX, LightProbeProxyVolume_get_gridResolutionX) \
    CALL("LightProbeProxyVolume", set_gridResolutionX, LightProbeProxyVolume_set_gridResolutionX) \
    CALL("LightProbeProxyVolume", get_gridResolutionY, LightProbeProxyVolume_get_gridResolutionY) \
    CALL("LightProbeProxyVolume", set_gridResolutionY, LightProbeProxyVolume_set_gridResolutionY) \
    CALL("LightProbeProxyVolume", get_gridResolutionZ, LightProbeProxyVolume_get_gridResolutionZ) \
    CALL("LightProbeProxyVolume", set_gridResolutionZ, LightProbeProxyVolume_set_gridResolutionZ) \
    CALL("LightProbeProxyVolume", get_probeDensity, LightProbeProxyVolume_get_probeDensity) \
    CALL("LightProbeProxyVolume", set_probeDensity, LightProbeProxyVolume_set_probeDensity) \
    CALL("LightProbeProxyVolume", INTERNAL_get_sizeCustom, LightProbeProxyVolume_INTERNAL_get_sizeCustom) \
    CALL("LightProbeProxyVolume", INTERNAL_set_sizeCustom, LightProbeProxyVolume_INTERNAL_set_sizeCustom) \
    CALL("LightProbeProxyVolume", INTERNAL_get_originCustom, LightProbeProxyVolume_INTERNAL_get_originCustom) \
    CALL("LightProbeProxyVolume", INTERNAL_set_originCustom, LightProbeProxyVolume_INTERNAL_set_originCustom) \
    CALL("LightProbeProxyVolume", INTERNAL_get_boundsGlobal, LightProbeProxyVolume_INTERNAL_get_boundsGlobal) \
    CALL("LightProbeProxyVolume", Update, LightProbeProxyVolume_Update) \
    CALL("LightProbeProxyVolume", get_isFeatureSupported, LightProbeProxyVolume_get_isFeatureSupported)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kLightProbeProxyVolume, MORIX_LIGHT_PROBE_PROXY_VOLUME_CALLS)
} // namespace

// The name and function tables grow from the same macro list, which keeps entry i of one matched
// to entry i of the other. A new binding needs its line in that list; defining the function alone
// doesn't register it.
void RegisterLightProbeProxyVolumeBindings() { RegisterInternalCallTable(kLightProbeProxyVolumeNames, kLightProbeProxyVolumeFunctions); }
} // namespace morix
